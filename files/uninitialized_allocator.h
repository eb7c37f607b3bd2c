// SPDX-License-Identifier: MIT
// An allocator whose containers leave new elements of a trivial type
// uninitialized, for buffers that are always written before they are read.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace tw {

// A std::vector<char> with this allocator takes its storage on resize()
// without writing it, so that its pages are first touched by whoever fills
// them: a reading thread, not the thread that set the buffer up.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    static_assert(std::is_trivial_v<T>);
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };

    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }

    // Default-initialized: for a trivial type, nothing is written.
    template <typename U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

} // namespace tw
