#pragma once
// A first-in first-out queue of bounded size that keeps the newest entries: a push into a
// full ring drops the oldest. Its storage grows with use, up to the capacity, and is kept:
// a steady stream allocates nothing. Not locked: its owner guards it.

#include <algorithm>
#include <cstddef>
#include <vector>

template <class T>
class ZrCRing
{
public:
    explicit ZrCRing(std::size_t capacity) : _capacity(std::max<std::size_t>(capacity, 1)) {}

    std::size_t size() const { return _count; }
    bool empty() const { return _count == 0; }

    void push(const T &value)
    {
        if (_count < _entries.size()) {
            _entries[(_first + _count) % _entries.size()] = value;
            ++_count;
        } else if (_entries.size() < _capacity) {
            // Grows: the entries in order from the storage's start, then the new one.
            std::rotate(_entries.begin(), _entries.begin() + std::ptrdiff_t(_first),
                        _entries.end());
            _first = 0;
            _entries.push_back(value);
            ++_count;
        } else {
            _entries[_first] = value; // the oldest goes
            _first = (_first + 1) % _entries.size();
        }
    }

    // Removes the oldest entry into `value`; false when empty.
    bool take(T &value)
    {
        if (_count == 0)
            return false;
        value = _entries[_first];
        _first = (_first + 1) % _entries.size();
        --_count;
        return true;
    }

    void clear()
    {
        _first = 0;
        _count = 0;
    }

private:
    std::size_t _capacity;
    std::vector<T> _entries;
    std::size_t _first = 0;
    std::size_t _count = 0;
};
