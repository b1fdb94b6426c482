// SPDX-License-Identifier: Apache-2.0
// The history functions against a model list: recording (normal and recover
// path), the trim to a lowered depth, the repeat check and the release, under
// settings that change between the calls. After every call the record holds
// exactly the model's entries in the model's order, with its counts, every
// node's text is followed by zero bytes only, and the result is the model's.
#include <cstring>
#include <deque>
#include <string>

#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::fail;

namespace {

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

// The record as the library's rules say it must be.
struct Model {
    std::deque<std::string> entries;  // most recent first
    int depth = 0;                    // no_repeat_pwd_ts
    int count = 0;                    // no_repeat_pwd_idx
    long pwd_time = 0;
};

// The settings as the library reads them.
struct Settings {
    int running_raw = 1;
    int depth_raw = 5;
    int value(int raw) const { return raw >= 0 ? raw : -1; }
    bool running() const { return running_raw == 1; }
    bool flag() const { return depth_raw > 0; }
    int depth() const { return value(depth_raw); }
};

bool recordable(const char *text) {
    return text != nullptr && text[0] != '\0' && strnlen(text, 256) <= 255;
}

int model_recover(Model &m, const char *text) {
    if (!recordable(text)) return 0;
    m.entries.emplace_front(text);
    ++m.count;
    return 1;
}

void model_reform(Model &m, const Settings &s) {
    const int depth = s.depth();
    while (depth < m.count) {
        if (m.entries.empty()) return;
        m.entries.pop_back();
        --m.count;
    }
    m.depth = depth;
}

int model_record(Model &m, const Settings &s, const char *text) {
    if (!recordable(text)) return 0;
    if (!s.running()) return model_recover(m, text);
    if (!s.flag()) return 0;
    const int depth = s.depth();
    if (depth < m.depth) {
        model_reform(m, s);
    } else if (depth > m.depth) {
        m.depth = depth;
    }
    if (m.count < depth) {
        m.entries.emplace_front(text);
        ++m.count;
        return 1;
    }
    if (m.entries.empty()) return 0;
    m.entries.pop_back();
    m.entries.emplace_front(text);
    return 1;
}

int model_repeat(const Model &m, const Settings &s, const char *text) {
    if (text == nullptr || text[0] == '\0' || !s.flag() || m.entries.empty()) return 0;
    const int depth = s.depth();
    const bool limited = m.count > depth;
    const size_t length = strnlen(text, 256);
    int number = 0;
    for (const std::string &entry : m.entries) {
        if (limited && number >= depth) break;
        if (length <= 255 && entry == std::string(text, length)) return 1;
        ++number;
    }
    return 0;
}

void model_free(Model &m) {
    if (m.depth == 0 || m.entries.empty()) return;
    m.entries.clear();
    m.count = 0;
    m.depth = 0;
    m.pwd_time = 0;
}

const pwd_policy_history_node *node_at(const pwd_policy_list_head *links) {
    const void *node =
        reinterpret_cast<const char *>(links) - offsetof(pwd_policy_history_node, list);
    return static_cast<const pwd_policy_history_node *>(node);
}

void compare(const pwd_pri_info &info, const Model &m) {
    check(info.no_repeat_pwd_idx == m.count, "entry count differs from the model");
    check(info.no_repeat_pwd_ts == m.depth, "depth differs from the model");
    check(static_cast<long>(info.pwd_time.tv_sec) == m.pwd_time, "pwd_time differs");
    const pwd_policy_list_head *head = &info.pwd_info_lst;
    const pwd_policy_list_head *links = head->next;
    for (const std::string &entry : m.entries) {
        check(links != head, "the list is shorter than the model");
        check(links->next->prev == links && links->prev->next == links, "list links broken");
        const pwd_policy_history_node *node = node_at(links);
        check(std::memcmp(node->pwd, entry.data(), entry.size()) == 0, "entry text differs");
        // One comparison with zeros, not one a byte: the fuzzer traces each.
        static const char zeros[sizeof node->pwd] = {};
        check(std::memcmp(node->pwd + entry.size(), zeros, sizeof node->pwd - entry.size()) == 0,
              "entry text not followed by zero bytes");
        links = links->next;
    }
    check(links == head, "the list is longer than the model");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 8192) return -1;
    pwd_policy_fuzz::choose_settings_source(data, size);
    pwd_policy_fuzz::Input input(data, size);
    pwd_policy_fuzz::set_diagnostics((input.byte() & 1) != 0);
    const size_t debug_before = pwd_policy_fuzz::debug_line_count();
    const bool diagnostics = pwd_policy_get_api_debug_flag() == 1;

    pwd_pri_info info{};
    info.pwd_info_lst.next = &info.pwd_info_lst;
    info.pwd_info_lst.prev = &info.pwd_info_lst;
    info.pwd_time.tv_sec = 12345;
    Model model;
    model.pwd_time = 12345;
    Settings settings;
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_RUNNING, settings.running_raw);
    pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_NO_REPEAT_TS, settings.depth_raw);

    pwd_policy_fuzz::SecretScope secrets;
    // A small pool of texts, so that repeats and reuse happen often.
    std::string pool[4];
    for (std::string &text : pool) {
        text = input.text(300);
        secrets.secret(text);
    }

    // Enough steps to fill the deepest history (13) twice over.
    for (int step = 0; step < 32 && !input.empty(); ++step) {
        const uint8_t op = input.byte();
        const std::string &text = pool[(op >> 4) & 3];
        const char *pwd = (op & 0x40) != 0 && (op & 0x80) != 0 ? nullptr : text.c_str();
        switch (op & 7) {
            case 0:
                check(
                    pwd_policy_record_repeat_pwd(&info, pwd) == model_record(model, settings, pwd),
                    "recording result differs");
                break;
            case 1:
                check(pwd_policy_record_repeat_pwd_for_recover_data(&info, pwd) ==
                          model_recover(model, pwd),
                      "recover result differs");
                break;
            case 2:
                pwd_policy_reform_recording_pwd(&info);
                model_reform(model, settings);
                break;
            case 3:
            case 4:
                check(pwd_policy_chk_pwd_is_repeat_pwd(&info, pwd) ==
                          model_repeat(model, settings, pwd),
                      "repeat check differs");
                break;
            case 5:
                pwd_policy_free_no_repeat_pwd_list(&info);
                model_free(model);
                break;
            case 6:
                // Depths from -2 to 13, or text that is no number.
                settings.depth_raw = static_cast<int>(input.byte() % 16) - 2;
                pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_NO_REPEAT_TS, settings.depth_raw);
                break;
            case 7:
                settings.running_raw = static_cast<int>(input.byte() % 3);
                pwd_policy_fuzz::set_setting(PWD_POLICY_ENV_RUNNING, settings.running_raw);
                break;
        }
        compare(info, model);
    }
    // NULL records are refused by every function.
    check(pwd_policy_record_repeat_pwd(nullptr, "x") == 0, "NULL record recorded");
    check(pwd_policy_record_repeat_pwd_for_recover_data(nullptr, "x") == 0, "NULL record");
    check(pwd_policy_chk_pwd_is_repeat_pwd(nullptr, "x") == 0, "NULL record checked");
    pwd_policy_reform_recording_pwd(nullptr);
    pwd_policy_free_no_repeat_pwd_list(nullptr);
    if (!diagnostics)
        check(pwd_policy_fuzz::debug_line_count() == debug_before, "debug line while off");

    // Whatever is left goes the way a caller releases it.
    model.depth = info.no_repeat_pwd_ts = info.no_repeat_pwd_ts == 0 ? 1 : info.no_repeat_pwd_ts;
    pwd_policy_free_no_repeat_pwd_list(&info);
    check(info.pwd_info_lst.next == &info.pwd_info_lst && info.no_repeat_pwd_idx == 0,
          "free left entries behind");
    return 0;
}
