// SPDX-License-Identifier: Apache-2.0
// A record initialised as its owner does it, with views of its list and a
// check that the list is sound after every operation.
#ifndef PWD_POLICY_TESTS_HISTORY_HISTORY_FIXTURE_H
#define PWD_POLICY_TESTS_HISTORY_HISTORY_FIXTURE_H

#include <cstddef>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {

class HistoryTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        rec_.pwd_info_lst.next = &rec_.pwd_info_lst;
        rec_.pwd_info_lst.prev = &rec_.pwd_info_lst;
        rec_.no_repeat_pwd_ts = 0;
        rec_.no_repeat_pwd_idx = 0;
        rec_.pwd_time.tv_sec = 1700000000;
        rec_.pwd_time.tv_usec = 250000;
    }

    void TearDown() override {
        // Emptying does nothing at depth 0, so lift the depth to release the
        // nodes the test left behind.
        if (rec_.pwd_info_lst.next != &rec_.pwd_info_lst) {
            debug_off();
            if (rec_.no_repeat_pwd_ts == 0) rec_.no_repeat_pwd_ts = 1;
            pwd_policy_free_no_repeat_pwd_list(&rec_);
        }
        SettingsTest::TearDown();
    }

    // The links sit inside a node, so the step back lands on an aligned node;
    // going through void* says so to strict-alignment targets (MIPS).
    static const pwd_policy_history_node *node_of(const pwd_policy_list_head *links) {
        const void *node =
            reinterpret_cast<const char *>(links) - offsetof(pwd_policy_history_node, list);
        return static_cast<const pwd_policy_history_node *>(node);
    }

    // The nodes, most recent first (at most kMaxWalk of them).
    std::vector<const pwd_policy_history_node *> nodes() const {
        std::vector<const pwd_policy_history_node *> out;
        for (const pwd_policy_list_head *l = rec_.pwd_info_lst.next;
             l != &rec_.pwd_info_lst && out.size() < kMaxWalk; l = l->next)
            out.push_back(node_of(l));
        return out;
    }

    // The texts, most recent first.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const pwd_policy_history_node *node : nodes())
            out.emplace_back(node->pwd, strnlen(node->pwd, sizeof node->pwd));
        return out;
    }

    // The links agree in both directions, the backward walk meets the same
    // nodes as the forward one, and no_repeat_pwd_idx counts them.
    ::testing::AssertionResult consistent() const {
        const pwd_policy_list_head *head = &rec_.pwd_info_lst;
        size_t forward = 0;
        for (const pwd_policy_list_head *l = head;; l = l->next) {
            if (l->next == nullptr || l->prev == nullptr)
                return ::testing::AssertionFailure() << "null link at position " << forward;
            if (l->next->prev != l || l->prev->next != l)
                return ::testing::AssertionFailure() << "links disagree at position " << forward;
            if (l->next == head) break;
            if (++forward > kMaxWalk) return ::testing::AssertionFailure() << "walk never ends";
        }
        size_t backward = 0;
        for (const pwd_policy_list_head *l = head->prev; l != head; l = l->prev) {
            if (++backward > kMaxWalk) return ::testing::AssertionFailure() << "walk never ends";
        }
        if (forward != backward)
            return ::testing::AssertionFailure()
                   << forward << " nodes forward, " << backward << " backward";
        if (static_cast<size_t>(rec_.no_repeat_pwd_idx) != forward || rec_.no_repeat_pwd_idx < 0)
            return ::testing::AssertionFailure()
                   << "no_repeat_pwd_idx " << rec_.no_repeat_pwd_idx << ", " << forward << " nodes";
        return ::testing::AssertionSuccess();
    }

    // Records through the normal path and checks the list afterwards.
    int record(const char *text) {
        const int result = pwd_policy_record_repeat_pwd(&rec_, text);
        EXPECT_TRUE(consistent());
        return result;
    }
    int record_recover(const char *text) {
        const int result = pwd_policy_record_repeat_pwd_for_recover_data(&rec_, text);
        EXPECT_TRUE(consistent());
        return result;
    }

    void running() { set(PWD_POLICY_ENV_RUNNING, 1); }
    void depth(int value) { set(PWD_POLICY_ENV_NO_REPEAT_TS, value); }

    static constexpr size_t kMaxWalk = 10000;
    pwd_pri_info rec_{};
};

using Texts = std::vector<std::string>;
using Lines = std::vector<std::string>;

}  // namespace pwd_policy_test

#endif
