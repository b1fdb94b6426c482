// SPDX-License-Identifier: Apache-2.0
// The tool's command line (parse_arguments) against a model of the front
// ends' option table (support/option_model.h) and of the rules its header
// gives: "--opt VALUE", "--opt=VALUE", "-o FILE", "--" ending the options, a
// word that starts with '-' and a digit being an operand; an unknown option, a
// missing value, a value given to a switch, a value the option's kind refuses
// and an option given twice each stop the line with one message on standard
// error and no result. The input: four bytes choose which of the tool's
// options the command accepts, the rest are the words, split at NUL bytes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_env.h"
#include "option_model.h"
#include "stderr_capture.h"
#include "tool.h"

using namespace pwd_policy_fuzz;

namespace {

struct ModelResult {
    bool ok = true;
    std::string message;  // the usage error
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;
    ModelValues values;
};

ModelResult model_parse(const std::vector<std::string> &words,
                        const std::vector<const ModelOption *> &accepted) {
    ModelResult result;
    bool ended = false;
    auto refuse = [&result](const std::string &message) {
        result.ok = false;
        result.message = message;
        return result;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (ended) {
            result.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            ended = true;
            continue;
        }
        // "-", "-5" and words without a leading '-' are operands.
        if (word.size() < 2 || word[0] != '-' || (word[1] >= '0' && word[1] <= '9')) {
            result.operands.push_back(word);
            continue;
        }
        const size_t equals = word.find('=');
        const bool has_value = equals != std::string::npos;
        const std::string name = word.substr(0, equals);
        const ModelOption *option = model_find(name, ModelPlace::kToolSwitch);
        bool taken = false;
        for (const ModelOption *a : accepted) taken = taken || a == option;
        if (option == nullptr || !taken)
            return refuse("unknown option '" + (word.compare(0, 2, "--") == 0 ? name : word) + "'");
        std::string value;
        if (!model_takes_value(option->kind)) {
            if (has_value) return refuse("option '" + name + "' takes no value");
        } else if (has_value) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            return refuse("option '" + name + "' needs a value");
        }
        const std::string spelled = model_switch(*option);
        if (result.options.count(spelled) != 0)
            return refuse("option '" + spelled + "' given twice");
        result.options[spelled] = value;
        std::string error;
        if (!model_set(*option, ModelPlace::kToolSwitch, model_takes_value(option->kind), value,
                       result.values, error))
            return refuse(error);
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4 || size > 4096) return -1;
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) mask = (mask << 8) | data[i];
    std::vector<const ModelOption *> accepted_model;
    std::vector<pwd_policy::tool::OptionSpec> accepted;
    unsigned bit = 0;
    for (const ModelOption &option : kModelOptions) {
        if (!option.tool_switch) continue;
        if ((mask >> (bit++ % 32) & 1u) == 0) continue;
        accepted_model.push_back(&option);
        accepted.push_back({model_switch(option).c_str()});  // spelled once, kept
    }
    std::vector<std::string> words;
    if (size > 4) words.emplace_back();
    for (size_t i = 4; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    if (words.size() > 48) return -1;

    std::optional<pwd_policy::tool::Arguments> parsed;
    std::string written;
    {
        StderrCapture capture;
        parsed = pwd_policy::tool::parse_arguments("cmd", words, accepted);
        written = capture.text();
    }
    const ModelResult expected = model_parse(words, accepted_model);
    if (parsed.has_value() != expected.ok)
        fail(parsed ? "a refused command line was read" : "a good command line was refused");
    if (!expected.ok) {
        if (written != "pwd-policy cmd: " + expected.message + "\nTry 'pwd-policy cmd --help'.\n")
            fail("the usage error's words");
        return 0;
    }
    if (!written.empty()) fail("a good command line wrote to standard error");
    if (parsed->operands != expected.operands) fail("operands");
    if (parsed->options != expected.options) fail("options");
    for (const auto &[name, value] : expected.options) {
        if (!parsed->has(name) || parsed->get(name) == nullptr || *parsed->get(name) != value)
            fail("has/get");
    }
    if (parsed->has("--no-such-option") || parsed->get("--no-such-option") != nullptr)
        fail("an option never given is there");
    if (const char *what = expected.values.differs_from(parsed->values)) fail(what);
    return 0;
}
