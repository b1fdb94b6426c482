// SPDX-License-Identifier: Apache-2.0
#include "pam_session.h"

#include <cstdlib>
#include <cstring>

namespace pwd_policy::pam_test {

// Runs one PAM transaction and collects what the user would have seen. answer() queues replies,
// run() makes the PAM call, and during that call the library calls back into converse() and
// delay_function(), which fill current_ for run() to return. Replies have to be queued before each
// call, as run() drops the leftovers.
PamSession::PamSession(const std::string &confdir, const std::string &service,
                       const std::string &user) {
    // PAM copies this struct, so a local will do, but it keeps the pointer to this object, which
    // must stay in place until pam_end().
    const struct pam_conv conversation = {&PamSession::converse, this};
    start_result_ =
        pam_start_confdir(service.c_str(), user.c_str(), &conversation, confdir.c_str(), &pamh_);
    if (start_result_ == PAM_SUCCESS) {
        // With a delay function set, the library calls it instead of sleeping, so a failed login
        // costs the test no waiting time.
        void (*delay)(int, unsigned int, void *) = &PamSession::delay_function;
        pam_set_item(pamh_, PAM_FAIL_DELAY, reinterpret_cast<const void *>(delay));
    }
}

PamSession::~PamSession() {
    if (pamh_ != nullptr) pam_end(pamh_, last_result_);
}

void PamSession::answer(const std::vector<std::string> &responses) {
    answers_.insert(answers_.end(), responses.begin(), responses.end());
}

template <typename Call>
Outcome PamSession::run(Call call) {
    current_ = Outcome{};
    if (pamh_ == nullptr) return current_;
    current_.result = call(pamh_);
    last_result_ = current_.result;
    // Counted before the queue is cleared: with two answers queued and a module that fails before
    // asking, this is 2. Clearing keeps them from answering the next call's prompts.
    current_.unanswered = answers_.size();
    answers_.clear();
    return current_;
}

Outcome PamSession::chauthtok(int flags) {
    return run([flags](pam_handle_t *pamh) { return pam_chauthtok(pamh, flags); });
}

Outcome PamSession::authenticate(int flags) {
    return run([flags](pam_handle_t *pamh) { return pam_authenticate(pamh, flags); });
}

Outcome PamSession::acct_mgmt(int flags) {
    return run([flags](pam_handle_t *pamh) { return pam_acct_mgmt(pamh, flags); });
}

int PamSession::converse(int count, const struct pam_message **messages,
                         struct pam_response **responses, void *self_pointer) {
    auto *self = static_cast<PamSession *>(self_pointer);
    if (count <= 0) return PAM_CONV_ERR;
    // Zeroed, so a message that takes no reply has a null resp. On success the caller frees the
    // array and each resp, hence calloc() and strdup().
    auto *replies = static_cast<struct pam_response *>(
        std::calloc(static_cast<size_t>(count), sizeof **responses));
    if (replies == nullptr) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const struct pam_message *message = messages[i];
        const std::string text = message->msg != nullptr ? message->msg : "";
        switch (message->msg_style) {
            case PAM_PROMPT_ECHO_OFF:
            case PAM_PROMPT_ECHO_ON:
                self->current_.prompts.push_back(text);
                // The prompt is already recorded, so a test sees the question that went
                // unanswered. On failure the caller gets no array, so the earlier replies are
                // freed here: at i = 2, those of 0 and 1.
                if (self->answers_.empty()) {
                    for (int j = 0; j < i; ++j) std::free(replies[j].resp);
                    std::free(replies);
                    return PAM_CONV_ERR;
                }
                replies[i].resp = strdup(self->answers_.front().c_str());
                self->answers_.pop_front();
                break;
            case PAM_ERROR_MSG:
                self->current_.errors.push_back(text);
                break;
            case PAM_TEXT_INFO:
                self->current_.infos.push_back(text);
                break;
            default:
                break;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

void PamSession::delay_function(int status, unsigned int delay, void *self_pointer) {
    (void)status;
    auto *self = static_cast<PamSession *>(self_pointer);
    self->current_.delay = static_cast<long long>(delay);
}

}  // namespace pwd_policy::pam_test
