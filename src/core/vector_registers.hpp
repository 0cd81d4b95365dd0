#pragma once

namespace tavra::core {

// Zeroes the vector registers of the calling thread. The C library's copy routines move data through
// them (on x86-64 with AVX-512, memcpy keeps up to 512 bytes of a copy in zmm16-zmm31, which nothing
// else touches), and so do OpenSSL's ciphers: an idle thread keeps the last secret it copied there,
// and a core dump writes every thread's registers out whole. A thread clears them once its work with
// secrets is done. On processors other than x86-64 and AArch64 it does nothing.
void clear_vector_registers() noexcept;

}  // namespace tavra::core
