#pragma once
// A mutex-guarded queue with a wait for its first element. Its users end the thread
// that waits on it by pushing an end mark (a null pointer, or a record without image).

#include <condition_variable>
#include <deque>
#include <mutex>

template <typename T>
class ZrCBlockingQueue
{
public:
    void push(const T &item, bool atFront = false)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (atFront)
                _items.push_front(item);
            else
                _items.push_back(item);
        }
        _condition.notify_one();
    }

    // Appends only while fewer than `limit` elements are queued.
    bool tryPush(const T &item, int limit)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (int(_items.size()) >= limit)
                return false;
            _items.push_back(item);
        }
        _condition.notify_one();
        return true;
    }

    T waitAndPop()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _condition.wait(lock, [this] { return !_items.empty(); });
        T item = std::move(_items.front());
        _items.pop_front();
        return item;
    }

    // Takes the first element when more than `minimum` are queued.
    bool tryPop(T &item, int minimum = 0)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (int(_items.size()) <= minimum)
            return false;
        item = std::move(_items.front());
        _items.pop_front();
        return true;
    }

    // Removes every element and hands each to `dispose` (for elements that own memory).
    template <typename F>
    void clear(F dispose)
    {
        std::deque<T> taken;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            taken.swap(_items);
        }
        for (T &item : taken)
            dispose(item);
    }

    void clear()
    {
        clear([](T &) {});
    }

    int size() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return int(_items.size());
    }

private:
    std::deque<T> _items;
    mutable std::mutex _mutex;
    std::condition_variable _condition;
};
