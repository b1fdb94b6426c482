// SPDX-License-Identifier: Apache-2.0
#include "login/base64_bio.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <cstring>

#include "openssl_ptr.h"

namespace pwd_policy::detail {
namespace {

// A base64 filter for one-line text (as stored texts hold it), owned with
// everything pushed behind it.
OpenSslPtr<BIO> base64_filter() noexcept {
    OpenSslPtr<BIO> filter(BIO_new(BIO_f_base64()));
    if (filter) BIO_set_flags(filter.get(), BIO_FLAGS_BASE64_NO_NL);
    return filter;
}

// Puts next behind the filter, which owns it from here on; false (next freed
// at once) when next is missing.
bool push_behind(const OpenSslPtr<BIO> &filter, BIO *next) noexcept {
    OpenSslPtr<BIO> owned(next);
    if (!owned) return false;
    BIO_push(filter.get(), owned.release());
    return true;
}

}  // namespace

int base64_encode(const unsigned char *data, int size, char *out, size_t capacity) noexcept {
    const OpenSslPtr<BIO> chain = base64_filter();
    if (!chain || !push_behind(chain, BIO_new(BIO_s_mem()))) return -1;
    if (BIO_write(chain.get(), data, size) != size) return -1;
    (void)BIO_flush(chain.get());
    BUF_MEM *memory = nullptr;
    BIO_get_mem_ptr(chain.get(), &memory);
    if (memory == nullptr || memory->length >= capacity || memory->data == nullptr) return -1;
    std::memcpy(out, memory->data, memory->length);
    return static_cast<int>(memory->length);
}

int base64_decode(const char *text, int size, unsigned char *out) noexcept {
    const OpenSslPtr<BIO> chain = base64_filter();
    if (!chain || !push_behind(chain, BIO_new_mem_buf(text, size))) return 0;
    return BIO_read(chain.get(), out, size);
}

}  // namespace pwd_policy::detail
