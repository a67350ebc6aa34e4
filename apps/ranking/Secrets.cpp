/*
 * Draws random bytes from the kernel and hashes text with OpenSSL, giving tokens and digests out
 * as hex through one shared encoder.
 */
#include "Secrets.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <stdexcept>
#include <vector>

namespace ranking {

namespace {

void fillRandom(unsigned char* out, std::size_t size)
{
    std::size_t done = 0;
    // getrandom may return fewer bytes than asked, so the loop asks for the rest until the buffer
    // is full.
    while (done < size) {
        const ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0) throw std::runtime_error("getrandom failed");
        done += static_cast<std::size_t>(got);
    }
}

std::string hex(const unsigned char* data, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: the byte 0x2f becomes "2f".
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
    }
    return out;
}

}  // namespace

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> data(bytes);
    fillRandom(data.data(), data.size());
    return hex(data.data(), data.size());
}

uint32_t randomSeed()
{
    unsigned char data[4];
    fillRandom(data, sizeof data);
    // Each byte is widened before its shift, since a byte of 128 or more shifted by 24 would
    // overflow a signed int.
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 | static_cast<uint32_t>(data[2]) << 16 |
           static_cast<uint32_t>(data[3]) << 24;
}

std::string sha256Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr)) {
        throw std::runtime_error("SHA-256 failed");
    }
    return hex(digest, size);
}

}  // namespace ranking
