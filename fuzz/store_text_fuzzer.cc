// SPDX-License-Identifier: Apache-2.0
// The account store's parser against arbitrary texts: it never misbehaves,
// and whatever it accepts the formatter writes back into a text that parses
// to the same accounts and formats to itself.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_env.h"
#include "pwd_policy_store/format.h"

using pwd_policy_fuzz::fail;
namespace store = pwd_policy::store;

namespace {

bool same(const store::Account &a, const store::Account &b) {
    return a.name == b.name && a.form == b.form && a.password == b.password &&
           a.pwd_time == b.pwd_time && a.history_salt == b.history_salt &&
           a.history_depth == b.history_depth && a.history == b.history &&
           a.iterations == b.iterations && a.history_iterations == b.history_iterations;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<store::Account> accounts;
    std::string error;
    if (!store::parse_store("accounts", text, accounts, error)) {
        if (error.rfind("accounts:", 0) != 0) fail("a refusal that names no line");
        if (!accounts.empty()) fail("a refused text left accounts behind");
        return 0;
    }
    store::SecretString formatted;
    store::format_store(accounts, formatted);
    std::vector<store::Account> again;
    if (!store::parse_store("accounts", formatted, again, error))
        fail("the formatter's text is refused");
    if (again.size() != accounts.size()) fail("the round trip changed the number of accounts");
    for (size_t i = 0; i < accounts.size(); ++i)
        if (!same(accounts[i], again[i])) fail("the round trip changed an account");
    store::SecretString twice;
    store::format_store(again, twice);
    if (!(twice == formatted)) fail("formatting is not stable");
    return 0;
}
