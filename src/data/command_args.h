#pragma once
// The integer arguments of an event command. Most commands have a handful, so up to kInline of them
// live inside the command itself and only a longer list takes memory of its own: loading a map of
// tens of thousands of commands then costs a fraction of the allocations (and of the frees when the
// map is left). It reads and writes like a std::vector<std::int32_t> and compares equal to one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

class CommandArgs {
  public:
    using value_type = std::int32_t;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::int32_t&;
    using const_reference = const std::int32_t&;
    using pointer = std::int32_t*;
    using const_pointer = const std::int32_t*;
    using iterator = std::int32_t*;
    using const_iterator = const std::int32_t*;

    // Arguments held without an allocation of their own.
    static constexpr std::size_t kInline = 6;

    CommandArgs() noexcept = default;
    CommandArgs(std::initializer_list<std::int32_t> values) { assignRange(values.begin(), values.size()); }
    CommandArgs(const std::vector<std::int32_t>& values) { assignRange(values.data(), values.size()); }
    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    CommandArgs(It first, It last) {
        for (; first != last; ++first) push_back(static_cast<std::int32_t>(*first));
    }
    CommandArgs(const CommandArgs& other) { assignRange(other.data_, other.size_); }
    CommandArgs(CommandArgs&& other) noexcept { take(other); }
    ~CommandArgs() { release(); }

    CommandArgs& operator=(const CommandArgs& other) {
        if (this != &other) assignRange(other.data_, other.size_);
        return *this;
    }
    CommandArgs& operator=(CommandArgs&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    CommandArgs& operator=(std::initializer_list<std::int32_t> values) {
        assignRange(values.begin(), values.size());
        return *this;
    }
    CommandArgs& operator=(const std::vector<std::int32_t>& values) {
        assignRange(values.data(), values.size());
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    std::int32_t* data() { return data_; }
    const std::int32_t* data() const { return data_; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }
    std::int32_t& operator[](std::size_t i) { return data_[i]; }
    const std::int32_t& operator[](std::size_t i) const { return data_[i]; }
    std::int32_t& front() { return data_[0]; }
    const std::int32_t& front() const { return data_[0]; }
    std::int32_t& back() { return data_[size_ - 1]; }
    const std::int32_t& back() const { return data_[size_ - 1]; }

    std::vector<std::int32_t> toVector() const { return std::vector<std::int32_t>(begin(), end()); }

    void clear() { size_ = 0; }
    void reserve(std::size_t n) {
        if (n > capacity_) grow(n);
    }
    void resize(std::size_t n, std::int32_t value = 0) {
        reserve(n);
        if (n > size_) std::fill(data_ + size_, data_ + n, value);
        size_ = static_cast<std::uint32_t>(n);
    }
    // n arguments whose values the caller writes next (no filling first).
    void resizeForOverwrite(std::size_t n) {
        clear();  // nothing to keep: a larger list is allocated without copying
        reserve(n);
        size_ = static_cast<std::uint32_t>(n);
    }
    void assign(std::size_t n, std::int32_t value) {
        clear();
        resize(n, value);
    }
    void push_back(std::int32_t value) {
        if (size_ == capacity_) grow(std::max<std::size_t>(2 * std::size_t{capacity_}, kInline));
        data_[size_++] = value;
    }
    iterator insert(const_iterator pos, std::int32_t value) { return insert(pos, &value, &value + 1); }
    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    iterator insert(const_iterator pos, It first, It last) {
        // The values are gathered first: they may come from this list.
        const std::vector<std::int32_t> values(first, last);
        const std::size_t at = static_cast<std::size_t>(pos - data_);
        const std::size_t n = values.size();
        if (size_ + n > capacity_) grow(std::max<std::size_t>(size_ + n, 2 * std::size_t{capacity_}));
        std::move_backward(data_ + at, data_ + size_, data_ + size_ + n);
        std::copy(values.begin(), values.end(), data_ + at);
        size_ += static_cast<std::uint32_t>(n);
        return data_ + at;
    }

    friend bool operator==(const CommandArgs& a, const CommandArgs& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const CommandArgs& a, const std::vector<std::int32_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    std::int32_t* data_ = inline_;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = kInline;
    std::int32_t inline_[kInline] = {};

    bool onHeap() const { return data_ != inline_; }
    void release() {
        if (onHeap()) delete[] data_;
        data_ = inline_;
        size_ = 0;
        capacity_ = kInline;
    }
    // Takes other's values; other is left empty.
    void take(CommandArgs& other) {
        if (other.onHeap()) {
            data_ = other.data_;
            capacity_ = other.capacity_;
        } else {
            std::copy(other.inline_, other.inline_ + other.size_, inline_);
        }
        size_ = other.size_;
        other.data_ = other.inline_;
        other.size_ = 0;
        other.capacity_ = kInline;
    }
    void grow(std::size_t n) {
        std::int32_t* bigger = new std::int32_t[n];
        std::copy(data_, data_ + size_, bigger);
        if (onHeap()) delete[] data_;
        data_ = bigger;
        capacity_ = static_cast<std::uint32_t>(n);
    }
    void assignRange(const std::int32_t* values, std::size_t n) {
        if (n > capacity_) {
            // Fresh storage first: values may point into this list.
            std::int32_t* bigger = new std::int32_t[n];
            std::copy(values, values + n, bigger);
            if (onHeap()) delete[] data_;
            data_ = bigger;
            capacity_ = static_cast<std::uint32_t>(n);
        } else {
            std::copy(values, values + n, data_);
        }
        size_ = static_cast<std::uint32_t>(n);
    }
};
