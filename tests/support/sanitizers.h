// Whether the test is built under AddressSanitizer, whose runtime reserves terabytes of address
// space and descriptors of its own: limits on either cannot be tried there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MORVALUX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVALUX_UNDER_ASAN 1
#endif
#endif
