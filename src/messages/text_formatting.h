// Writing a table text into a caller's buffer.
#ifndef PWD_POLICY_MESSAGES_TEXT_FORMATTING_H
#define PWD_POLICY_MESSAGES_TEXT_FORMATTING_H

#include "messages/result_texts.h"

namespace pwd_policy::detail {

// Writes the text of result from table into buffer (size > 0 bytes, already
// cleared), cut to size - 2 characters so that the last byte stays zero; the
// minimum size is read now for the texts that show it. False when the result
// has no text there (nothing written).
bool write_table_text(const TextTable &table, int result, char *buffer, int size) noexcept;

// pwd_policy_format_result_string, debug lines included.
int format_result_string(int result, char *buffer, int size) noexcept;

}  // namespace pwd_policy::detail

#endif
