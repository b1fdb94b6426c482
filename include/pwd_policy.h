// SPDX-License-Identifier: Apache-2.0
/*
 * pwd_policy: password policy checks and stored login password forms.
 *
 * Conventions that hold for every function below:
 *
 * Buffers
 *   Every buffer the library fills belongs to the caller and comes with its
 *   size in bytes, except three: the SHA-256 form's output (at least
 *   PWD_POLICY_SHA256_TEXT_SIZE bytes), the secret form's output (at least
 *   PWD_POLICY_SECRET_TEXT_SIZE bytes) and the path buffer of
 *   pwd_policy_make_vsd_tmp_path (room for the prefix, the name and the
 *   terminator). Texts are NUL-terminated byte strings, lengths are byte
 *   counts. A function that writes a text always NUL-terminates it.
 *
 * Results
 *   Failures are reported by results only; nothing aborts, exits or throws.
 *   The families of results are:
 *     - check result codes PWD_POLICY_RESULT_* (0..9) from the pwd_policy_chk_
 *       checks that judge a password;
 *     - 1 and 0 for yes and no (predicates, the repeat and life-cycle tests,
 *       the verifiers, the formatters);
 *     - 0 and -1 for success and refusal (SHA-256 and secret encoders,
 *       login_pwd_set_iter);
 *     - 7 (PWD_CRYPT_CIPHER) and 0 for the reversible encoders and decoder.
 *
 * Settings
 *   Every policy setting lives in its own small env file under
 *   $TMPDIR/libpub/pwd_policy/ (or /tmp/libpub/pwd_policy/ when TMPDIR is
 *   unset, and in setuid or otherwise privileged processes, which ignore
 *   TMPDIR). Every getter reads its file afresh: a change made by any process
 *   is seen by the next call in every process. The library never writes an
 *   env file on its own account and never creates their directory.
 *
 * Diagnostics
 *   Debug lines go to printk_syslog_ext with level 7 and are sent only while
 *   the API debug env file holds 1 at that moment. Passwords, salts and stored
 *   texts never appear in a log line: the mask "*****" stands in their place.
 *
 * Threads and state
 *   The library starts no thread and takes no lock. Process-wide state is
 *   pwd_sha256_iter and the C library's random()/srandom() generator, which
 *   the reversible encoders reseed when they choose a random offset or index.
 *   Different pwd_pri_info records may be used from different threads at
 *   once; one record must be used by one thread at a time.
 *
 * Memory
 *   Heap memory is taken only for history nodes (pwd_policy_malloc), the
 *   similar check's two working copies, the secret encoder's work buffer,
 *   OpenSSL's BIO objects of the AES form's base64, the EVP cipher context of
 *   the AES form, the EVP digest context of the secret form's MD5 and what
 *   PBKDF2 allocates inside OpenSSL for the SHA-256 form; each is released
 *   before the call returns, except history nodes, which belong to the record
 *   until the history functions release them. The three algorithms
 *   (AES-128-CFB, MD5, SHA-256) are fetched from OpenSSL on first use and kept
 *   until the library is unloaded. Every buffer that held a clear or decoded
 *   password or key material is wiped before it is released.
 */
#ifndef PWD_POLICY_H
#define PWD_POLICY_H

#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#if defined(_WIN32)
#define PWD_POLICY_API
#elif defined(__GNUC__)
#define PWD_POLICY_API __attribute__((visibility("default")))
#else
#define PWD_POLICY_API
#endif

#if defined(__GNUC__)
#define PWD_POLICY_PRINTF(fmt_index, first_arg) \
    __attribute__((format(printf, fmt_index, first_arg)))
#else
#define PWD_POLICY_PRINTF(fmt_index, first_arg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Check result codes                                                        */
/* ------------------------------------------------------------------------ */

#define PWD_POLICY_RESULT_OK 0
#define PWD_POLICY_RESULT_SAME_TO_USERNAME 1
#define PWD_POLICY_RESULT_TOO_SIMPLE 2
#define PWD_POLICY_RESULT_TOO_SMALL 3
#define PWD_POLICY_RESULT_PAST_LIFE_CYCLE 4
#define PWD_POLICY_RESULT_REPEATED 5
#define PWD_POLICY_RESULT_WEAK 6
#define PWD_POLICY_RESULT_PARAM_ILLEGAL 7
#define PWD_POLICY_RESULT_EXPIRE_PROMPT 8
#define PWD_POLICY_RESULT_SIMILAR_TO_USERNAME 9

/* Proc types: the text families of pwd_policy_format_proc_string. */
#define PWD_POLICY_PROC_RESULT 1
#define PWD_POLICY_PROC_NOTICE 2
#define PWD_POLICY_PROC_ERROR 3
#define PWD_POLICY_PROC_NONE 4

/* Crypt types: the kind of a stored password text. */
#define PWD_CRYPT_CLEAR 0
#define PWD_CRYPT_SECRET 5
#define PWD_CRYPT_CIPHER 7

/* Encrypt type: the only type the SHA-256 form's functions accept. */
#define PWD_ENCRYPT_SHA256 1

/* Buffer sizes for the outputs that take no size argument. */
#define PWD_POLICY_SHA256_TEXT_SIZE 57
#define PWD_POLICY_SECRET_TEXT_SIZE 25
/* Longest env file path the library builds, terminator included. */
#define PWD_POLICY_PATH_SIZE 128
/* A history node's text buffer: at most 255 bytes of text and a NUL. */
#define PWD_POLICY_HISTORY_TEXT_SIZE 256

/* ------------------------------------------------------------------------ */
/* Env file names (appended to the prefix: $TMPDIR or /tmp)                  */
/* ------------------------------------------------------------------------ */

#define PWD_POLICY_ENV_DIR "/libpub/pwd_policy"
#define PWD_POLICY_ENV_PWD_MIN_SIZE "/libpub/pwd_policy/pwd_policy_pwd_min_sz"
#define PWD_POLICY_ENV_STRONG "/libpub/pwd_policy/pwd_policy_strong_env"
#define PWD_POLICY_ENV_PRINTABLE_CHARACTER "/libpub/pwd_policy/pwd_policy_printable_character_env"
#define PWD_POLICY_ENV_LIFE_CYCLE "/libpub/pwd_policy/pwd_policy_life_cycle_env"
#define PWD_POLICY_ENV_LIFE_CYCLE_PROMPT "/libpub/pwd_policy/pwd_policy_life_cycle_prompt_env"
#define PWD_POLICY_ENV_NO_REPEAT_TS "/libpub/pwd_policy/pwd_policy_no_repeat_ts_env"
#define PWD_POLICY_ENV_RUNNING "/libpub/pwd_policy/pwd_policy_running_env"
#define PWD_POLICY_ENV_CRYPT "/libpub/pwd_policy/pwd_policy_crypt_env"
#define PWD_POLICY_ENV_DEBUG_API "/libpub/pwd_policy/pwd_policy_debug_api_env"
#define PWD_POLICY_ENV_DEBUG_MSG "/libpub/pwd_policy/pwd_policy_debug_msg_env"
#define PWD_POLICY_ENV_DEBUG_CLI "/libpub/pwd_policy/pwd_policy_debug_cli_env"
#define PWD_POLICY_ENV_DEBUG_MAIN "/libpub/pwd_policy/pwd_policy_debug_main_env"

/* ------------------------------------------------------------------------ */
/* Per-user password record                                                  */
/* ------------------------------------------------------------------------ */

/* A link pair of the circular, doubly linked history list. */
typedef struct pwd_policy_list_head {
    struct pwd_policy_list_head *next;
    struct pwd_policy_list_head *prev;
} pwd_policy_list_head;

/*
 * pwd_pri_info: the caller-owned record of one account. The library has no
 * initialiser: before first use the owner links pwd_info_lst to itself in
 * both directions, sets both counts to 0 and sets pwd_time. pwd_info_lst.next
 * leads to the most recent history entry, .prev to the oldest.
 */
typedef struct pwd_pri_info {
    pwd_policy_list_head pwd_info_lst;
    int32_t no_repeat_pwd_ts;  /* depth the record is held at */
    int32_t no_repeat_pwd_idx; /* number of entries in the list */
    struct timeval pwd_time;   /* when the current password was set */
} pwd_pri_info;

/* One history entry; its links follow the text buffer. */
typedef struct pwd_policy_history_node {
    char pwd[PWD_POLICY_HISTORY_TEXT_SIZE];
    pwd_policy_list_head list;
} pwd_policy_history_node;

/* ------------------------------------------------------------------------ */
/* Log sink                                                                  */
/* ------------------------------------------------------------------------ */

/*
 * printk_syslog_ext: the host's log function. The library calls it for every
 * diagnostic (level 7, module "UNKNOW_MODULE", category "DEBUG", kind 2) and
 * every user-access line (level 3, "PWD_POLICY", "USER_ACCESS", kind 1), and
 * ignores its result. A process that defines this function receives every
 * call; otherwise the library's default writes the line to the system log.
 */
PWD_POLICY_API int printk_syslog_ext(int level, const char *module, const char *category, int kind,
                                     const char *fmt, ...) PWD_POLICY_PRINTF(5, 6);

/* ------------------------------------------------------------------------ */
/* Settings                                                                  */
/* ------------------------------------------------------------------------ */

/*
 * pwd_policy_make_vsd_tmp_path: writes the prefix ($TMPDIR, or "/tmp" when it
 * is unset) followed directly by name into path and returns path. There is no
 * size argument: the caller must provide room for the prefix, the name and the
 * terminator (strlen(prefix) + strlen(name) + 1). A NULL name writes the prefix
 * alone; a NULL path returns NULL. Writes no log line.
 */
PWD_POLICY_API char *pwd_policy_make_vsd_tmp_path(const char *name, char *path);

/*
 * pwd_policy_get_env_info: the raw value of the env file with that name: the
 * decimal number at the start of its content (0 when there is none), or -1
 * when the name is NULL, the path would exceed 127 characters, the file cannot
 * be opened or read, holds 22 bytes or more, or holds a number outside the
 * signed 32-bit range. Never blocks: a file that is not regular (a fifo, a
 * terminal, a device) reads as its size 0 gives it, 0; a directory gives -1.
 * Writes no log line.
 */
PWD_POLICY_API int pwd_policy_get_env_info(const char *name);

/*
 * pwd_policy_set_env_info: writes value as decimal text padded with NUL bytes
 * to 21 bytes into the env file. The file is first opened for writing without
 * being created and without blocking: a directory there (EISDIR), a missing
 * permission (EACCES) or a fifo without a reader (ENXIO) gives the open
 * warning. A regular file is replaced whole: the content goes into a new file
 * in the directory of the file the path leads to, which takes the old file's
 * permission bits (and its owner and group where the caller may set them), is
 * synced and then renamed over the old one, so a reader in any process sees
 * the old value or the new one, never a mix. A symbolic link owned by root or
 * by the caller's effective user is followed (its target is replaced and the
 * link stays); a link owned by anyone else is replaced, not followed. A
 * missing file is made the same way with mode 0644 less the umask. A device,
 * and a file that the caller may write in a directory where it may not create
 * one, get a single write of the 21 bytes in place. Temporary files are
 * removed on every failure, and those of writers that died are swept. Never
 * creates the directory. Failures are reported only by debug lines (it writes
 * no other); the old value then stays.
 */
PWD_POLICY_API void pwd_policy_set_env_info(const char *name, int value);

/* Value getters: the raw value when it is 0 or more, else -1. */
PWD_POLICY_API int pwd_policy_get_pwd_min_size(void);
PWD_POLICY_API int pwd_policy_get_life_cycle_days(void);
PWD_POLICY_API int pwd_policy_get_life_cycle_prompt_days(void);
PWD_POLICY_API int pwd_policy_get_no_repeat_ts(void);

/* Flags on for any positive raw value: 1 or 0. */
PWD_POLICY_API int pwd_policy_get_life_cycle_days_flag(void);
PWD_POLICY_API int pwd_policy_get_no_repeat_ts_flag(void);

/* Flags on only for the raw value 1: 1 or 0. */
PWD_POLICY_API int pwd_policy_get_strong_enable_flag(void);
PWD_POLICY_API int pwd_policy_get_printable_character_check_flag(void);
PWD_POLICY_API int pwd_policy_get_api_debug_flag(void);
PWD_POLICY_API int pwd_policy_get_msg_debug_flag(void);
PWD_POLICY_API int pwd_policy_get_cli_debug_flag(void);
PWD_POLICY_API int pwd_policy_get_main_debug_flag(void);
PWD_POLICY_API int pwd_policy_chk_is_running(void);
PWD_POLICY_API int login_is_service_pwd_encrypt_enable(void);

/*
 * pwd_policy_is_config_policy: 1 when a minimum size above 0, the strong flag,
 * the life-cycle flag or the no-repeat flag is set, else 0. Reads all four.
 */
PWD_POLICY_API int pwd_policy_is_config_policy(void);

/* ------------------------------------------------------------------------ */
/* Basic and strength checks                                                 */
/* ------------------------------------------------------------------------ */

/*
 * pwd_policy_chk_pwd_is_over_min_size: 0, 3 (shorter than the configured
 * minimum), 6 (no minimum configured and fewer than 8 characters) or 7
 * (pwd_str given and its length differs from pwd_len). A NULL pwd_str is
 * judged by pwd_len alone. Writes debug lines.
 */
PWD_POLICY_API int pwd_policy_chk_pwd_is_over_min_size(const char *pwd_str, int pwd_len);

/* pwd_policy_chk_is_all_digital: 1 when every byte is '0'..'9' (also for the
 * empty password), 0 otherwise and for bad arguments. Writes debug lines. */
PWD_POLICY_API int pwd_policy_chk_is_all_digital(const char *pwd_str, int pwd_len);

/* pwd_policy_chk_is_all_character: 1 when every byte is a letter (isalpha in
 * the current locale; also for the empty password), 0 otherwise and for bad
 * arguments. Writes debug lines. */
PWD_POLICY_API int pwd_policy_chk_is_all_character(const char *pwd_str, int pwd_len);

/* pwd_policy_strstri: the first place in str where sub_str occurs ignoring
 * letter case, or NULL (also when either is NULL or str is empty). Writes a
 * debug line (str masked) when neither is NULL. */
PWD_POLICY_API char *pwd_policy_strstri(const char *str, const char *sub_str);

/*
 * pwd_policy_chk_pwd_is_strong: 0 when the password has digits, upper- and
 * lower-case letters (or two of them and a symbol while the printable-character
 * flag is on); otherwise 2 with the strong flag on, 6 with it off. A NULL
 * password gives 2; a length mismatch gives 7. Writes debug lines.
 */
PWD_POLICY_API int pwd_policy_chk_pwd_is_strong(const char *pwd_str, int pwd_len);

/* ------------------------------------------------------------------------ */
/* User name and composite checks                                            */
/* ------------------------------------------------------------------------ */

/*
 * pwd_policy_chk_pwd_is_same_to_username: with the strong flag on, 1 when the
 * password contains the user name ignoring case, else 0; with it off always 0.
 * 7 for a NULL user name; 0 for a NULL password. Writes debug lines.
 */
PWD_POLICY_API int pwd_policy_chk_pwd_is_same_to_username(const char *pwd_str,
                                                          const char *username_str);

/*
 * pwd_policy_chk_pwd_is_similar_to_username: 1 for an exact copy of the user
 * name, 9 for a password containing it in any ASCII letter case (6 for either
 * while the strong flag is off), else 0. 7 for a NULL user name or when a
 * working copy cannot be allocated; 0 for a NULL password. Writes debug lines.
 */
PWD_POLICY_API int pwd_policy_chk_pwd_is_similar_to_username(const char *pwd_str,
                                                             const char *username_str);

/*
 * pwd_policy_chk_pwd_safety: the size check, then the strength check; 3 or 2
 * when one rejects, 6 when one warned, else 0; 7 for a length mismatch (no
 * sub-check runs). Writes debug lines.
 */
PWD_POLICY_API int pwd_policy_chk_pwd_safety(const char *pwd_str, int pwd_len);

/*
 * pwd_policy_chk_pwd_safety_with_username: the size check, the similar check
 * and the strength check, the first rejection (3, 1 or 9, 2) deciding; 6 when
 * any warned, else 0; 7 for a NULL user name or a length mismatch. Writes debug
 * lines.
 */
PWD_POLICY_API int pwd_policy_chk_pwd_safety_with_username(const char *username_str,
                                                           const char *pwd_str, int pwd_len);

/* ------------------------------------------------------------------------ */
/* Checks with explicit settings                                             */
/* ------------------------------------------------------------------------ */

/*
 * pwd_policy_settings: the settings of the checks below, for a caller whose
 * policy does not come from the env files (a directory's policy entry, a
 * test). The first member is the struct's version: the caller sets it to
 * sizeof(pwd_policy_settings) as it was built; later versions add members
 * only at the end. Each value is read as the matching getter reads its env
 * file: a min_size below 0 counts as -1 (not configured), and a flag or
 * switch is on only when it is 1.
 */
typedef struct pwd_policy_settings {
    size_t size;   /* sizeof(pwd_policy_settings) as the caller was built */
    int min_size;  /* as pwd_policy_get_pwd_min_size reads it: -1 when unset */
    int strong;    /* the strong flag, 0 or 1 */
    int printable; /* the printable-character flag, 0 or 1 */
    int debug_api; /* the API debug switch: diagnostics are sent while 1 */
    int debug_msg; /* the message debug switch (for the caller's own code) */
} pwd_policy_settings;

/*
 * pwd_policy_settings_load: fills min_size, strong, printable, debug_api and
 * debug_msg from the env files, as the getters read them now (five reads);
 * settings->size must be set and is kept. 0 when filled; -1 for a NULL
 * settings or a size this library does not know (nothing written). Writes no
 * log line.
 */
PWD_POLICY_API int pwd_policy_settings_load(pwd_policy_settings *settings);

/*
 * The functions below behave exactly as their counterparts without
 * "_with_settings" do while the env files hold the same settings: the same
 * results and the same debug lines, each line sent only while
 * settings->debug_api is 1. They read no env file, look up no TMPDIR and
 * open no file. A NULL settings or a size this library does not know gives
 * PWD_POLICY_RESULT_PARAM_ILLEGAL (7) from the checks and 0 from the
 * formatter, before any other argument is looked at, and writes no log line.
 */

/* pwd_policy_chk_pwd_is_over_min_size_with_settings: 0, 3 (shorter than
 * settings->min_size), 6 (no minimum, fewer than 8 characters) or 7 (a length
 * mismatch, or bad settings). Writes debug lines. */
PWD_POLICY_API int pwd_policy_chk_pwd_is_over_min_size_with_settings(
    const pwd_policy_settings *settings, const char *pwd_str, int pwd_len);

/* pwd_policy_chk_pwd_is_strong_with_settings: 0, 2, 6 as
 * pwd_policy_chk_pwd_is_strong under settings->strong and
 * settings->printable; 2 for a NULL password; 7 for a length mismatch or bad
 * settings. Writes debug lines. */
PWD_POLICY_API int pwd_policy_chk_pwd_is_strong_with_settings(const pwd_policy_settings *settings,
                                                              const char *pwd_str, int pwd_len);

/* pwd_policy_chk_pwd_is_similar_to_username_with_settings: 1 for an exact copy
 * of the user name, 9 for a password containing it in any ASCII letter case (6
 * for either while settings->strong is off), else 0; 0 for a NULL password; 7
 * for a NULL user name, no memory for a working copy, or bad settings. Writes
 * debug lines. */
PWD_POLICY_API int pwd_policy_chk_pwd_is_similar_to_username_with_settings(
    const pwd_policy_settings *settings, const char *pwd_str, const char *username_str);

/* pwd_policy_chk_pwd_safety_with_username_with_settings: the size check, the
 * similar check and the strength check under settings, the first rejection (3,
 * 1 or 9, 2) deciding; 6 when any warned, else 0; 7 for a NULL user name, a
 * length mismatch or bad settings. Writes debug lines. */
PWD_POLICY_API int pwd_policy_chk_pwd_safety_with_username_with_settings(
    const pwd_policy_settings *settings, const char *username_str, const char *pwd_str,
    int pwd_len);

/* pwd_policy_format_result_string_with_settings: as
 * pwd_policy_format_result_string, the text of result 3 naming
 * settings->min_size. 1 when a text was written; 0 when the result has none
 * (buffer cleared), for a NULL buffer or a size of 0 or less, and for bad
 * settings (buffer untouched). Writes debug lines. */
PWD_POLICY_API int pwd_policy_format_result_string_with_settings(
    const pwd_policy_settings *settings, int result, char *result_str, int result_str_len);

/* ------------------------------------------------------------------------ */
/* Life cycle (reads the record's pwd_time seconds; changes nothing)         */
/* ------------------------------------------------------------------------ */

/* 1 when more than the life cycle has elapsed since pwd_time; 0 otherwise,
 * when the life cycle is off, or for a NULL record. Writes debug lines. */
PWD_POLICY_API int pwd_policy_chk_pwd_past_of_life_cycle(pwd_pri_info *info);

/* 4 when the life cycle has passed, 8 when the prompt days have begun, else 0
 * (also when the life cycle is off or for a NULL record). Writes debug lines. */
PWD_POLICY_API int pwd_policy_chk_pwd_past_of_life_cycle_with_prompt(pwd_pri_info *info);

/* Days left, 1 or more; -1 when the life cycle has passed or is off, or for a
 * NULL record. Writes debug lines. */
PWD_POLICY_API int pwd_policy_get_pwd_past_expire_days(pwd_pri_info *info);

/* ------------------------------------------------------------------------ */
/* Comparison with the current password                                      */
/* ------------------------------------------------------------------------ */

/*
 * pwd_policy_chk_pwd_is_equal_to_curr: 1 when the two passwords, each in the
 * form its crypt type names (PWD_CRYPT_CLEAR, _SECRET or _CIPHER), are the
 * same password; 0 when they differ, cannot be compared, fail to decode, or
 * either text is NULL or empty. Writes debug lines (texts masked).
 */
PWD_POLICY_API int pwd_policy_chk_pwd_is_equal_to_curr(const char *cur_pwd_str, int cur_crypt_type,
                                                       const char *new_pwd_str, int new_crypt_type);

/* ------------------------------------------------------------------------ */
/* Password history                                                          */
/* ------------------------------------------------------------------------ */

/* pwd_policy_malloc: size bytes, not cleared, or NULL (size 0 or no memory;
 * each writes a debug line). */
PWD_POLICY_API void *pwd_policy_malloc(size_t size);

/* pwd_policy_free: releases memory from pwd_policy_malloc; NULL does nothing
 * but write a debug line. */
PWD_POLICY_API void pwd_policy_free(void *ptr);

/*
 * pwd_policy_free_no_repeat_pwd_list: releases every history entry and clears
 * both counts and pwd_time; does nothing for a NULL record, a record at depth 0
 * or an empty list. Entries are wiped before they are released. Writes debug
 * lines.
 */
PWD_POLICY_API void pwd_policy_free_no_repeat_pwd_list(pwd_pri_info *info);

/*
 * pwd_policy_record_repeat_pwd: records pwd as the most recent entry at the
 * configured depth (reusing the oldest entry once the history is full); while
 * the policy module is not running, appends through the recover path. 1 when
 * recorded, 0 when not (NULL or empty text, a text over 255 bytes, the
 * no-repeat rule off, no memory). Writes debug lines (texts masked).
 */
PWD_POLICY_API int pwd_policy_record_repeat_pwd(pwd_pri_info *info, const char *pwd);

/* Appends pwd whatever the depth: 1 when recorded, 0 when not (NULL or empty
 * text, a text over 255 bytes, no memory). Writes debug lines. */
PWD_POLICY_API int pwd_policy_record_repeat_pwd_for_recover_data(pwd_pri_info *info,
                                                                 const char *pwd);

/* Trims the oldest entries down to the configured depth and adopts it. Writes
 * debug lines. */
PWD_POLICY_API void pwd_policy_reform_recording_pwd(pwd_pri_info *info);

/* 1 when pwd equals one of the most recent entries (at most the configured
 * depth of them), else 0 (also when the rule is off or for bad arguments).
 * Writes debug lines (texts masked). */
PWD_POLICY_API int pwd_policy_chk_pwd_is_repeat_pwd(pwd_pri_info *info, const char *pwd);

/* ------------------------------------------------------------------------ */
/* Result messages                                                           */
/* ------------------------------------------------------------------------ */

/* Logs the user-access line of a rejection (results 1, 2, 3, 5, 7, 9) with
 * level 3, whatever the debug switch; other results log no such line. Writes
 * a debug line first. */
PWD_POLICY_API void pwd_policy_print_result_info(int result);

/*
 * pwd_policy_format_result_string: writes the user text of result into
 * result_str (cut to result_str_len - 2 characters). 1 when a text was
 * written; 0 when the result has none (buffer cleared) or the buffer is NULL
 * or its size 0 or less (buffer untouched). Writes debug lines.
 */
PWD_POLICY_API int pwd_policy_format_result_string(int result, char *result_str,
                                                   int result_str_len);

/*
 * pwd_policy_format_proc_string: writes the text of result in the family of
 * proc_type. 1 when a text was written or for PWD_POLICY_PROC_NONE (buffer
 * cleared); 0 when the result has no text there (buffer cleared), for an
 * unknown proc type, a NULL buffer or a size of 0 or less (buffer untouched).
 * Writes debug lines.
 */
PWD_POLICY_API int pwd_policy_format_proc_string(int result, int proc_type, char *result_str,
                                                 int result_str_len);

/* ------------------------------------------------------------------------ */
/* Priv form (reversible XOR hex text)                                       */
/* ------------------------------------------------------------------------ */

/*
 * login_password_priv_encrypt: writes the priv form of password into output
 * (size bytes, at least 5; 2 + 2 * strlen(password) + 1 for the whole text).
 * offset is two decimal digits 00..99 or NULL for a random offset 0..15
 * (reseeds random()). 7 when a text was written (cut to fit a small buffer);
 * 0 for a NULL password or output, bad offset digits or a buffer below 5 bytes
 * (nothing written).
 */
PWD_POLICY_API int login_password_priv_encrypt(const char *password, char *output,
                                               const char *offset, int size);

/* login_chk_priv_password: 1 for NULL, the empty text or a text not beginning
 * with '$' (priv form or clear text); 0 for a '$'-form. */
PWD_POLICY_API int login_chk_priv_password(const char *text);

/* login_chk_isvalid_encrypted_pwd: 1 when every character is a hex digit (also
 * for the empty text); 0 otherwise and for NULL. */
PWD_POLICY_API int login_chk_isvalid_encrypted_pwd(const char *text);

/* parse_unsigned: strtoul(str, NULL, 0) cut to 32 bits; the second argument is
 * not used. */
PWD_POLICY_API int parse_unsigned(const char *str, char *unused);

/* ------------------------------------------------------------------------ */
/* AES form (AES-128-CFB in base64) and the reversible decoder               */
/* ------------------------------------------------------------------------ */

/*
 * login_password_encrypt: writes the AES form of password into output, which
 * must be larger than login_chk_get_aes_len(strlen(password)). index is
 * decimal digits (the first four count, modulo 1024) or NULL/"" for a random
 * index (reseeds random()). 7 when written; 0 otherwise (NULL arguments,
 * empty password, over 375 bytes, buffer too small, bad index digits).
 */
PWD_POLICY_API int login_password_encrypt(const char *password, char *output, const char *index,
                                          unsigned int size);

/* login_chk_get_aes_len: ((len + 2) / 3) * 4 + 9, the AES form's length. */
PWD_POLICY_API int login_chk_get_aes_len(int len);

/* login_chk_isvalid_aes_pwd: 1 when text has the frame "$10$xxx$...$" with a
 * hex index of at most 0x400, else 0. */
PWD_POLICY_API int login_chk_isvalid_aes_pwd(const char *text);

/*
 * login_password_decrypt: decodes a priv-form or AES-form text into output
 * (size bytes), NUL-terminated. 7 on success, 0 on failure (output untouched).
 */
PWD_POLICY_API int login_password_decrypt(const char *text, char *output, int size);

/* ------------------------------------------------------------------------ */
/* Secret form (salted MD5)                                                  */
/* ------------------------------------------------------------------------ */

/* pwd_policy_md5_password: MD5 of length bytes of data into digest (16
 * bytes). 0 for a NULL pointer, else the finalisation's result (1). */
PWD_POLICY_API int pwd_policy_md5_password(const unsigned char *data, unsigned int length,
                                           unsigned char *digest);

/*
 * login_secret_encrypt: writes the 24-character secret form of password into
 * output (PWD_POLICY_SECRET_TEXT_SIZE bytes). salt is 4 bytes or NULL for a
 * random salt. Draws one random() value first on every call. 0 on success; -1
 * for an empty or NULL password, a NULL output or no memory (output untouched).
 */
PWD_POLICY_API int login_secret_encrypt(const char *password, char *output, const char *salt);

/* login_chk_isgood_secret: 1 when text is 24 characters with '$' at 0, 2 and 7;
 * else 0 (also for NULL). */
PWD_POLICY_API int login_chk_isgood_secret(const char *text);

/* login_chk_secret_equal: 1 when password encodes to exactly secret with its
 * salt; else 0 (also for NULL arguments). Draws one random() value. */
PWD_POLICY_API int login_chk_secret_equal(const char *password, const char *secret);

/* ------------------------------------------------------------------------ */
/* SHA-256 form (PBKDF2-HMAC-SHA256)                                         */
/* ------------------------------------------------------------------------ */

/* The PBKDF2 iteration count: 1000 at load. Read at every encoding and
 * verification; stored texts verify only under the count they were made with. */
PWD_POLICY_API extern int pwd_sha256_iter;

/*
 * login_sha256_encrypt: writes the 56-character SHA-256 form of input into
 * output (PWD_POLICY_SHA256_TEXT_SIZE bytes). salt is at least 10 characters
 * (the first 10 count) or NULL for a random salt. 0 on success, -1 otherwise
 * (output untouched). Writes debug lines (texts masked).
 */
PWD_POLICY_API int login_sha256_encrypt(const char *input, char *output, const char *salt);

/* login_chk_password: 1 when type is PWD_ENCRYPT_SHA256, ciphertext is a
 * well-formed SHA-256 form and cleartext derives to exactly it; else 0.
 * Writes debug lines (texts masked). */
PWD_POLICY_API int login_chk_password(const char *cleartext, const char *ciphertext, int type);

/* login_chk_isgood_password: 1 when type is PWD_ENCRYPT_SHA256 and ciphertext
 * is a well-formed SHA-256 form; else 0. Writes debug lines (text masked). */
PWD_POLICY_API int login_chk_isgood_password(const char *ciphertext, int type);

/* login_pwd_set_iter: sets pwd_sha256_iter to iter (0 or more) for type
 * PWD_ENCRYPT_SHA256: 0; otherwise -1 and the count unchanged. Writes debug
 * lines. */
PWD_POLICY_API int login_pwd_set_iter(int iter, int type);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* PWD_POLICY_H */
