// SPDX-License-Identifier: Apache-2.0
// PAM transactions through the system's PAM library: the service file lives
// in the test's own configuration directory (pam_start_confdir), never in
// /etc/pam.d, and the conversation answers prompts in order and records every
// prompt and message.
#ifndef PAM_PWD_POLICY_TESTS_PAM_SESSION_H
#define PAM_PWD_POLICY_TESTS_PAM_SESSION_H

#include <security/pam_appl.h>

#include <deque>
#include <string>
#include <vector>

namespace pwd_policy::pam_test {

// What one PAM call gave and what the user saw.
struct Outcome {
    int result = PAM_SYSTEM_ERR;
    std::vector<std::string> prompts;
    std::vector<std::string> errors;  // PAM_ERROR_MSG
    std::vector<std::string> infos;   // PAM_TEXT_INFO
    // The failure delay the PAM library passed to the application's delay
    // function, or -1 when it did not call it.
    long long delay = -1;
    size_t unanswered = 0;  // answers the module did not ask for
};

class PamSession {
  public:
    PamSession(const std::string &confdir, const std::string &service, const std::string &user);
    ~PamSession();
    PamSession(const PamSession &) = delete;
    PamSession &operator=(const PamSession &) = delete;

    int start_result() const { return start_result_; }
    // Answers to the next prompts, in order.
    void answer(const std::vector<std::string> &responses);

    Outcome chauthtok(int flags = 0);
    Outcome authenticate(int flags = 0);
    Outcome acct_mgmt(int flags = 0);

  private:
    static int converse(int count, const struct pam_message **messages,
                        struct pam_response **responses, void *self);
    static void delay_function(int status, unsigned int delay, void *self);
    template <typename Call>
    Outcome run(Call call);

    pam_handle_t *pamh_ = nullptr;
    int start_result_ = PAM_SYSTEM_ERR;
    int last_result_ = PAM_SUCCESS;
    std::deque<std::string> answers_;
    Outcome current_;
};

}  // namespace pwd_policy::pam_test

#endif
