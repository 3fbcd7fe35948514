#pragma once
// A table of objects addressed by int handles, as the platform layer hands them out: a handle is a
// positive number that is never given out twice (numbers only grow), -1 stands for failure, and a
// handle that was deleted (or never existed) simply finds nothing. Images, fonts and sounds each keep
// one table.
#include <climits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// The counter lives outside the table so that a table that is emptied and filled again (shutdown and
// start-up, a graphics reset) still never repeats a number.
class HandleCounter {
  public:
    explicit HandleCounter(int first = 1) : next_(first) {}
    // The next unused number, or -1 once the int range is used up.
    int take() {
        if (next_ <= 0 || next_ == INT_MAX) return -1;
        return next_++;
    }

  private:
    int next_;
};

template <class T>
class HandleTable {
  public:
    explicit HandleTable(HandleCounter& counter) : counter_(&counter) {}

    // Stores the object under a new handle; -1 (and the object dropped) when no number is left.
    int add(std::unique_ptr<T> object) {
        if (!object) return -1;
        int handle = counter_->take();
        if (handle < 0) return -1;
        items_.emplace(handle, std::move(object));
        return handle;
    }

    // The object of a live handle, or null.
    T* find(int handle) const {
        if (handle == lastHandle_ && lastItem_) return lastItem_;
        auto it = items_.find(handle);
        if (it == items_.end()) return nullptr;
        lastHandle_ = handle;
        lastItem_ = it->second.get();
        return lastItem_;
    }

    // Takes the object out of the table (null when the handle is not live).
    std::unique_ptr<T> remove(int handle) {
        auto it = items_.find(handle);
        if (it == items_.end()) return nullptr;
        std::unique_ptr<T> object = std::move(it->second);
        items_.erase(it);
        if (handle == lastHandle_) lastItem_ = nullptr;
        return object;
    }

    bool erase(int handle) { return remove(handle) != nullptr; }

    // Removes every object for which drop(handle, object) is true.
    template <class Drop>
    void eraseIf(Drop&& drop) {
        for (auto it = items_.begin(); it != items_.end();) {
            if (drop(it->first, *it->second)) {
                if (it->first == lastHandle_) lastItem_ = nullptr;
                it = items_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void clear() {
        items_.clear();
        lastItem_ = nullptr;
    }

    int size() const { return static_cast<int>(items_.size()); }

    // The live handles, in no particular order.
    std::vector<int> handles() const {
        std::vector<int> out;
        out.reserve(items_.size());
        for (const auto& item : items_) out.push_back(item.first);
        return out;
    }

  private:
    HandleCounter* counter_;
    std::unordered_map<int, std::unique_ptr<T>> items_;
    mutable int lastHandle_ = -1;
    mutable T* lastItem_ = nullptr;
};

}  // namespace platform
