#include "login/base64_bio.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <cstring>

#include "login/bio_chain.h"

namespace pwd_policy::detail {

int base64_encode(const unsigned char *data, int size, char *out, size_t capacity) noexcept {
    BioChain chain(BIO_new(BIO_f_base64()));
    if (!chain || !chain.push(BIO_new(BIO_s_mem()))) return -1;
    // Stored texts hold the base64 on one line.
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    if (BIO_write(chain.get(), data, size) != size) return -1;
    (void)BIO_flush(chain.get());
    BUF_MEM *memory = nullptr;
    BIO_get_mem_ptr(chain.get(), &memory);
    if (memory == nullptr || memory->length >= capacity || memory->data == nullptr) return -1;
    std::memcpy(out, memory->data, memory->length);
    return static_cast<int>(memory->length);
}

int base64_decode(const char *text, int size, unsigned char *out) noexcept {
    BioChain chain(BIO_new(BIO_f_base64()));
    if (!chain) return 0;
    BIO_set_flags(chain.get(), BIO_FLAGS_BASE64_NO_NL);
    if (!chain.push(BIO_new_mem_buf(text, size))) return 0;
    return BIO_read(chain.get(), out, size);
}

}  // namespace pwd_policy::detail
