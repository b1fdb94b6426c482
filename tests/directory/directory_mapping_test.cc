// SPDX-License-Identifier: Apache-2.0
// The policy entry that 'directory apply' writes for a policy file, and the
// policy file text that 'directory show' prints for an entry: tables of
// cases, each row reported by its name.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "directory_mapping.h"
#include "policy_file.h"

namespace pwd_policy::tool {
namespace {

// Checks the mapping between policy files and directory entries in both directions. Policy text
// goes through the real reader, then policy_to_directory turns it into a list of attributes, or
// directory_to_policy_text turns such a list back into text. Tables hold the expected results, and
// the last tests chain both directions and compare the settings before and after. This path is the
// check module passed in for most cases, and kAlways repeats it as text, so the two must change
// together.
constexpr const char *kModule = "/usr/lib/ldap/pwd_policy_ppolicy.so";

// A private directory for policy files (mode 0700, ours: the reader trusts it).
class DirectoryMappingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An array and not a pointer to a literal, as mkdtemp writes the final name into it.
        char pattern[] = "/tmp/pwd-policy-directory-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // rmdir removes an empty directory only, so the files that read recorded go first.
        for (const std::string &file : files_) ::unlink(file.c_str());
        ::rmdir(dir_.c_str());
    }

    // Reads text as a policy file would be read.
    PolicyFile read(const std::string &text) {
        // The number of files so far makes the name unique: policy0.conf, then policy1.conf. A
        // test can therefore read several texts. The path is recorded before the file is written,
        // so it is cleaned up even if reading fails.
        const std::string path = dir_ + "/policy" + std::to_string(files_.size()) + ".conf";
        files_.push_back(path);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream(path) << text;
        PolicyFile policy;
        std::string error;
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void. After
        // a failure the caller goes on with whatever the reader left in policy.
        EXPECT_TRUE(read_policy_file(path, policy, error)) << error << "\n" << text;
        return policy;
    }

  private:
    std::string dir_;
    std::vector<std::string> files_;
};

// Keeps the order of the values, so comparing these lines also checks the order in which
// attributes are written.
std::vector<std::string> as_lines(const DirectoryValues &values) {
    std::vector<std::string> lines;
    for (const DirectoryValue &value : values) lines.push_back(value.name + ": " + value.value);
    return lines;
}

// The settings of a policy as NAME = VALUE, with the blocklist line.
std::vector<std::string> settings_of(const PolicyFile &policy) {
    std::vector<std::string> lines;
    for (const PolicyFile::Value &value : policy.settings)
        lines.push_back(std::string(value.setting->name) + " = " + std::to_string(value.value));
    // The blocklist is kept apart from the numeric settings, and an empty path means that there is
    // none.
    if (!policy.blocklist.empty()) lines.push_back("blocklist = " + policy.blocklist);
    // Sorted, so that two policies compare equal whatever the order of their lines; show prints in
    // its own order, not in that of the original file.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The entry expected for one policy file, and the names of the settings that have no place in it.
struct ToDirectoryCase {
    const char *name;
    const char *policy_file;
    std::vector<std::string> attributes;  // in the order written
    std::vector<std::string> not_kept;
};

// Days become seconds: 90 * 86400 = 7776000 and 7 * 86400 = 604800. The longest life cycle is
// 24855 days, 2147472000 seconds, just under the 32-bit limit of 2147483647. min-size goes to two
// places: pwdMinLength, where -1 becomes 0, and the module's argument, which keeps the -1.
const ToDirectoryCase kToDirectory[] = {
    {"every mapped setting",
     "min-size = 10\nstrong = 1\nprintable = 1\nlife-cycle = 90\nprompt = 7\nno-repeat = 5\n"
     "blocklist = /etc/pwd-policy/known.pwbl\n",
     {"pwdMinLength: 10", "pwdMaxAge: 7776000", "pwdExpireWarning: 604800", "pwdInHistory: 5",
      "pwdCheckQuality: 2", "pwdMustChange: TRUE", std::string("pwdCheckModule: ") + kModule,
      "pwdCheckModuleArg: min-size = 10; strong = 1; printable = 1; blocklist = "
      "/etc/pwd-policy/known.pwbl"},
     {}},
    {"an empty file: only what is always written",
     "# nothing set\n",
     {"pwdCheckQuality: 2", "pwdMustChange: TRUE", std::string("pwdCheckModule: ") + kModule},
     {}},
    {"the argument lists its names in one order, whatever the file's",
     "blocklist = /b.pwbl\nprintable = 0\nstrong = 0\n",
     {"pwdCheckQuality: 2", "pwdMustChange: TRUE", std::string("pwdCheckModule: ") + kModule,
      "pwdCheckModuleArg: strong = 0; printable = 0; blocklist = /b.pwbl"},
     {}},
    {"off (0 or less) is 0 in the entry; the argument keeps min-size as given",
     "min-size = -1\nlife-cycle = 0\nprompt = -1\nno-repeat = -1\n",
     {"pwdMinLength: 0", "pwdMaxAge: 0", "pwdExpireWarning: 0", "pwdInHistory: 0",
      "pwdCheckQuality: 2", "pwdMustChange: TRUE", std::string("pwdCheckModule: ") + kModule,
      "pwdCheckModuleArg: min-size = -1"},
     {}},
    {"the longest life cycle the entry holds",
     "life-cycle = 24855\n",
     {"pwdMaxAge: 2147472000", "pwdCheckQuality: 2", "pwdMustChange: TRUE",
      std::string("pwdCheckModule: ") + kModule},
     {}},
    {"the host's own lines are not kept",
     "running = 1\nmin-size = 8\ndebug-api = 1\ncrypt = 0\niterations = 5000\n",
     {"pwdMinLength: 8", "pwdCheckQuality: 2", "pwdMustChange: TRUE",
      std::string("pwdCheckModule: ") + kModule, "pwdCheckModuleArg: min-size = 8"},
     {"running", "debug-api", "crypt", "iterations"}},
};

TEST_F(DirectoryMappingTest, PolicyFileToEntry) {
    for (const ToDirectoryCase &row : kToDirectory) {
        SCOPED_TRACE(row.name);
        DirectoryValues values;
        std::vector<std::string> not_kept;
        std::string error;
        // A fatal failure here ends the whole test, so later rows are not tried; a mere difference
        // below lets them run.
        ASSERT_TRUE(policy_to_directory(read(row.policy_file), kModule, values, not_kept, error))
            << error;
        EXPECT_EQ(as_lines(values), row.attributes);
        // Settings left out are reported by name and are no error: the call still returns true.
        EXPECT_EQ(not_kept, row.not_kept);
    }
}

// The path is written as passed in. Another path than kModule shows that none is built into the
// mapping.
TEST_F(DirectoryMappingTest, TheCheckModuleIsTheOneGiven) {
    DirectoryValues values;
    std::vector<std::string> not_kept;
    std::string error;
    ASSERT_TRUE(policy_to_directory(read("strong = 1\n"), "/build/ldap/pwd_policy_ppolicy.so",
                                    values, not_kept, error));
    EXPECT_EQ(as_lines(values),
              (std::vector<std::string>{"pwdCheckQuality: 2", "pwdMustChange: TRUE",
                                        "pwdCheckModule: /build/ldap/pwd_policy_ppolicy.so",
                                        "pwdCheckModuleArg: strong = 1"}));
}

// One day past the limit, 24856 * 86400 = 2147558400, no longer fits in 32 bits. The prompt row
// uses the largest 32-bit number, for which a product taken in 32 bits would overflow before it
// could be compared. The whole message is compared, so it must name the setting, the attribute and
// the limit.
TEST_F(DirectoryMappingTest, DaysPastTheEntrysRangeAreRefused) {
    const struct {
        const char *policy_file;
        const char *error;
    } kCases[] = {
        {"life-cycle = 24856\n",
         "life-cycle = 24856 days is longer than the directory's pwdMaxAge holds (24855 days at "
         "most)"},
        {"prompt = 2147483647\n",
         "prompt = 2147483647 days is longer than the directory's pwdExpireWarning holds (24855 "
         "days at most)"},
    };
    for (const auto &row : kCases) {
        SCOPED_TRACE(row.policy_file);
        DirectoryValues values;
        std::vector<std::string> not_kept;
        std::string error;
        EXPECT_FALSE(policy_to_directory(read(row.policy_file), kModule, values, not_kept, error));
        EXPECT_EQ(error, row.error);
    }
}

// The text leaves out the three closing lines of kAlways, which the tests append.
struct ToPolicyTextCase {
    const char *name;
    DirectoryValues entry;
    const char *text;
};

// The three attributes have no setting in the policy file, so show prints them as comments. That
// keeps its output readable as a policy file.
const char kAlways[] =
    "# pwdCheckQuality: 2\n# pwdMustChange: TRUE\n"
    "# pwdCheckModule: /usr/lib/ldap/pwd_policy_ppolicy.so\n";

// Takes the list by value and adds the three attributes to the copy, which lets the tables list
// just what is special to a row.
DirectoryValues with_always(DirectoryValues values) {
    values.push_back({"pwdCheckQuality", "2"});
    values.push_back({"pwdMustChange", "TRUE"});
    values.push_back({"pwdCheckModule", kModule});
    return values;
}

// The first row mixes the order of the attributes and of the argument's parts, and the output must
// still come in the fixed order. min-size stands in both pwdMinLength and the argument but is
// printed once. Parts of an argument end at a semicolon or a new line; empty ones are dropped, and
// "strong=1" comes out with spaces around the equals sign.
const ToPolicyTextCase kToPolicyText[] = {
    {"every setting, in the policy file's order",
     with_always(
         {{"pwdInHistory", "5"},
          {"pwdMaxAge", "7776000"},
          {"pwdExpireWarning", "604800"},
          {"pwdMinLength", "10"},
          {"pwdCheckModuleArg", "blocklist = /k.pwbl; min-size = 10; strong = 1; printable = 0"}}),
     "min-size = 10\nstrong = 1\nprintable = 0\nlife-cycle = 90\nprompt = 7\nno-repeat = 5\n"
     "blocklist = /k.pwbl\n"},
    {"an argument split by new lines, with spaces and empty parts",
     with_always({{"pwdCheckModuleArg", "  strong=1\n\nprintable =1 ;; \n"}}),
     "strong = 1\nprintable = 1\n"},
    {"min-size from pwdMinLength when the argument has none", with_always({{"pwdMinLength", "8"}}),
     "min-size = 8\n"},
    {"nothing set", with_always({}), ""},
};

// What cannot be a setting becomes a comment after the settings. Of a name given twice the first
// value stands. 100000 seconds are one day and 13600 seconds over, so the text says 1 and notes
// the rest. If the two minimum lengths differ, the argument's 10 is taken over the 6 of
// pwdMinLength. A value that is no count gives a comment and no setting.
const ToPolicyTextCase kToPolicyTextNotes[] = {
    {"a line the check module does not know",
     with_always({{"pwdCheckModuleArg", "strong = 1; colour = blue; no equals"}}),
     "strong = 1\n"
     "# pwdCheckModuleArg holds 'colour = blue': no policy-file setting (the check module "
     "refuses every password then)\n"
     "# pwdCheckModuleArg holds 'no equals': no policy-file setting (the check module refuses "
     "every password then)\n"},
    {"a name given twice in the argument",
     with_always({{"pwdCheckModuleArg", "strong = 1; strong = 0"}}),
     "strong = 1\n"
     "# pwdCheckModuleArg holds 'strong = 0': a second strong (the check module refuses every "
     "password then)\n"},
    {"a life cycle of no whole number of days", with_always({{"pwdMaxAge", "100000"}}),
     "life-cycle = 1\n# pwdMaxAge is 100000 seconds, not a whole number of days\n"},
    {"pwdMinLength other than the argument's min-size",
     with_always({{"pwdMinLength", "6"}, {"pwdCheckModuleArg", "min-size = 10"}}),
     "min-size = 10\n# pwdMinLength is 6, pwdCheckModuleArg says min-size = 10\n"},
    {"a value that is no number", with_always({{"pwdInHistory", "-2"}}),
     "# pwdInHistory holds '-2', not a count of seconds or items\n"},
};

TEST_F(DirectoryMappingTest, EntryToPolicyText) {
    for (const ToPolicyTextCase &row : kToPolicyText) {
        SCOPED_TRACE(row.name);
        // The full text is compared, so the order of lines, the spacing and the final newline all
        // count.
        EXPECT_EQ(directory_to_policy_text(row.entry), std::string(row.text) + kAlways);
    }
}

TEST_F(DirectoryMappingTest, WhatDoesNotFitThePolicyFileIsAComment) {
    for (const ToPolicyTextCase &row : kToPolicyTextNotes) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(directory_to_policy_text(row.entry), std::string(row.text) + kAlways);
    }
}

TEST_F(DirectoryMappingTest, AnEntryWithoutTheCheckerSaysSo) {
    // The three comment lines appear even if the attributes are missing, with "(not set)" in place
    // of the value.
    EXPECT_EQ(directory_to_policy_text({{"pwdInHistory", "3"}}),
              "no-repeat = 3\n# pwdCheckQuality: (not set)\n# pwdMustChange: (not set)\n"
              "# pwdCheckModule: (not set)\n");
}

// What apply writes, show prints back as the same settings; the text is a
// policy file again.
TEST_F(DirectoryMappingTest, ApplyThenShowGivesThePolicyFileBack) {
    // None of these files holds a negative value, because -1 does not come back unchanged for
    // every setting; the next test covers that. The empty text checks that nothing set stays
    // nothing set, and 24855 is the largest number of days allowed.
    const char *const kFiles[] = {
        ("min-size = 10\nstrong = 1\nprintable = 1\nlife-cycle = 90\nprompt = 7\nno-repeat = 5\n"
         "blocklist = /etc/pwd-policy/known.pwbl\n"),
        "no-repeat = 0\nlife-cycle = 1\n",
        "min-size = 0\n",
        "",
        "strong = 0\nprintable = 0\nprompt = 24855\n",
    };
    for (const char *file : kFiles) {
        SCOPED_TRACE(file);
        const PolicyFile policy = read(file);
        DirectoryValues values;
        std::vector<std::string> not_kept;
        std::string error;
        ASSERT_TRUE(policy_to_directory(policy, kModule, values, not_kept, error)) << error;
        const std::string shown = directory_to_policy_text(values);
        // The shown text goes through the real reader again, so a comment line that the reader did
        // not accept would fail here too.
        EXPECT_EQ(settings_of(read(shown)), settings_of(policy)) << shown;
    }
}

// Off is one value in the entry: -1 comes back as 0, which the policy file
// reads as the same "off".
TEST_F(DirectoryMappingTest, OffComesBackAsZero) {
    DirectoryValues values;
    std::vector<std::string> not_kept;
    std::string error;
    ASSERT_TRUE(policy_to_directory(read("life-cycle = -1\nno-repeat = -1\nmin-size = -1\n"),
                                    kModule, values, not_kept, error));
    // min-size comes back as -1 because the module's argument holds it as given. The other two
    // exist only as attributes, where off is 0. The expected names are in sorted order, as
    // settings_of returns them.
    EXPECT_EQ(settings_of(read(directory_to_policy_text(values))),
              (std::vector<std::string>{"life-cycle = 0", "min-size = -1", "no-repeat = 0"}));
}

}  // namespace
}  // namespace pwd_policy::tool
