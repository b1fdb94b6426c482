// SPDX-License-Identifier: Apache-2.0
#include "pwd_policy_store/history.h"

#include <cstddef>
#include <cstring>

#include "pwd_policy_store/cost.h"

namespace pwd_policy::store {
namespace {

// Links sit inside a node, so the step back lands on an aligned node; the
// void* hop says so to strict-alignment targets.
const pwd_policy_history_node *node_of(const pwd_policy_list_head *link) {
    const void *node =
        reinterpret_cast<const char *>(link) - offsetof(pwd_policy_history_node, list);
    return static_cast<const pwd_policy_history_node *>(node);
}

}  // namespace

bool new_history_salt(std::string &salt) {
    return random_salt(10, salt);
}

bool history_text(const Account &account, const char *password, char *out) {
    if (account.history_salt.size() != 10) return false;
    const HoldSha256Iterations held(account.history_iterations);
    return login_sha256_encrypt(password, out, account.history_salt.c_str()) == 0;
}

PasswordRecord::PasswordRecord() : info_{} {
    info_.pwd_info_lst.next = &info_.pwd_info_lst;
    info_.pwd_info_lst.prev = &info_.pwd_info_lst;
}

PasswordRecord::~PasswordRecord() {
    release();
}

void PasswordRecord::release() {
    if (info_.pwd_info_lst.next == &info_.pwd_info_lst) return;
    // The library keeps entries of a record at depth 0 (recovered entries not
    // yet adopted at a depth); give it a depth so that it releases them.
    if (info_.no_repeat_pwd_ts == 0) info_.no_repeat_pwd_ts = 1;
    pwd_policy_free_no_repeat_pwd_list(&info_);
}

bool PasswordRecord::load(const Account &account) {
    release();
    info_.no_repeat_pwd_ts = 0;
    info_.no_repeat_pwd_idx = 0;
    for (const std::string &entry : account.history)
        if (pwd_policy_record_repeat_pwd_for_recover_data(&info_, entry.c_str()) != 1) return false;
    info_.no_repeat_pwd_ts = account.history_depth;
    info_.pwd_time.tv_sec = static_cast<time_t>(account.pwd_time);
    info_.pwd_time.tv_usec = 0;
    return true;
}

void PasswordRecord::store_into(Account &account) const {
    account.history.clear();
    for (const pwd_policy_list_head *link = info_.pwd_info_lst.prev; link != &info_.pwd_info_lst;
         link = link->prev)
        account.history.emplace_back(node_of(link)->pwd);
    account.history_depth = info_.no_repeat_pwd_ts;
}

}  // namespace pwd_policy::store
