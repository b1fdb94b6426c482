// SPDX-License-Identifier: Apache-2.0
#include "trust_words.h"

#include <sys/stat.h>

#include <cerrno>

#include "errno_text.h"
#include "trust_rule.h"

namespace pwd_policy::blocklist {

// Turns a TrustProblem into one sentence that names the list by its path. Faults of file type,
// owner and write permission are worded by the shared trust_refusal, while failures to open or map
// the file take their text from the errno value in problem.error.
std::string describe_trust_problem(const std::string &path, const TrustProblem &problem) {
    const std::string list = "the blocklist " + path;
    // The trust rule's own words for the faults it finds.
    const auto rule_words = [&](pwd_policy::detail::TrustFault fault) {
        // The problem carries only an owner and a mode, so these go into a zeroed stat; its other
        // fields read as 0.
        struct stat info {};
        info.st_uid = problem.owner;
        info.st_mode = problem.mode;
        return "the blocklist " +
               pwd_policy::detail::trust_refusal<std::string>(fault, path, info, problem.user);
    };
    switch (problem.fault) {
        case TrustFault::kNone:
            return list + " is usable";
        case TrustFault::kCannotOpen:
            return list +
                   " cannot be opened: " + pwd_policy::detail::ErrnoText(problem.error).c_str();
        case TrustFault::kNotRegularFile:
            return rule_words(pwd_policy::detail::TrustFault::kNotRegularFile);
        case TrustFault::kForeignOwner:
            return rule_words(pwd_policy::detail::TrustFault::kForeignOwner);
        case TrustFault::kWritableByOthers:
            return rule_words(pwd_policy::detail::TrustFault::kWritable);
        case TrustFault::kNotAList:
            // EINVAL stands for bad contents here; another errno, such as ENOMEM, gives "cannot be
            // mapped" and its text.
            if (problem.error == EINVAL)
                return list +
                       " is not a valid list or is damaged; check it with 'pwd-policy "
                       "blocklist verify " +
                       path + "' and build it again";
            return list +
                   " cannot be mapped: " + pwd_policy::detail::ErrnoText(problem.error).c_str();
    }
    // The switch has no default, so a fault value outside its cases ends here.
    return list + " cannot be used";
}

}  // namespace pwd_policy::blocklist
