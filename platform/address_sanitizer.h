// SPDX-License-Identifier: MIT
// Whether this build runs under AddressSanitizer, for the few places that
// must do otherwise there: TICKWISE_ADDRESS_SANITIZER is 1 or 0, for the
// preprocessor, and platform::kAddressSanitizer the same for the code.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TICKWISE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TICKWISE_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TICKWISE_ADDRESS_SANITIZER
#define TICKWISE_ADDRESS_SANITIZER 0
#endif

namespace platform {

inline constexpr bool kAddressSanitizer = TICKWISE_ADDRESS_SANITIZER != 0;

} // namespace platform
