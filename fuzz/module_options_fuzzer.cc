// SPDX-License-Identifier: Apache-2.0
// The PAM module's arguments (read_module_arguments) against a model of the
// front ends' option table (support/option_model.h): each word is "name" or
// "name=value"; the first unknown name or refused value stops the line with
// its one sentence, the words before it having been read; every value read
// is compared field by field. The input is the words, split at NUL bytes; a
// word "\x01" stands for a NULL argument, which is passed over.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_env.h"
#include "option_model.h"
#include "pwd_policy_store/frontend.h"

using pwd_policy_fuzz::fail;
using namespace pwd_policy_fuzz;

namespace {

bool model_module_line(const std::vector<const char *> &argv, ModelValues &values,
                       std::string &error) {
    for (const char *argument : argv) {
        if (argument == nullptr) continue;
        const std::string word = argument;
        const size_t equals = word.find('=');
        const bool has_value = equals != std::string::npos;
        const std::string name = has_value ? word.substr(0, equals) : word;
        const ModelOption *option = model_find(name, ModelPlace::kModuleLine);
        if (option == nullptr) {
            error = "unknown option '" + word + "'";
            return false;
        }
        ModelValues next = values;
        if (!model_set(*option, ModelPlace::kModuleLine, has_value,
                       has_value ? std::string_view(word).substr(equals + 1) : std::string_view(),
                       next, error))
            return false;
        values = next;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return -1;
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    if (words.size() > 32) return -1;
    std::vector<const char *> argv;
    for (const std::string &word : words) argv.push_back(word == "\x01" ? nullptr : word.c_str());

    pwd_policy::store::FrontendOptions options;
    std::string error;
    const bool read = pwd_policy::store::read_module_arguments(static_cast<int>(argv.size()),
                                                               argv.data(), options, error);
    ModelValues expected;
    std::string expected_error;
    const bool expected_read = model_module_line(argv, expected, expected_error);
    if (read != expected_read) fail(read ? "a refused line was read" : "a good line was refused");
    if (!read && error != expected_error) fail("the refusal's words");
    if (const char *what = expected.differs_from(options)) fail(what);
    return 0;
}
