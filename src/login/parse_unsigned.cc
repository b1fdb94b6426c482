// The number parser of the priv decoding.
#include <cstdint>
#include <cstdlib>

#include "pwd_policy.h"

// strtoul with base 0 (0x: hex, leading 0: octal, else decimal), cut to its
// low 32 bits. The end position is not reported. A NULL text reads as 0.
extern "C" PWD_POLICY_API int parse_unsigned(const char *str, char * /*unused*/) {
    if (str == nullptr) return 0;
    return static_cast<int>(static_cast<uint32_t>(std::strtoul(str, nullptr, 0)));
}
