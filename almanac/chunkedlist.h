#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace phprpc {

// A list of T whose first kChunk elements lie in one block that grows like a
// vector and whose later ones lie in blocks of kChunk. A short list costs
// what a vector costs; a long one never copies what it holds to grow, so
// reading a huge answer never needs its containers twice over at once.
template <class T>
class TChunkedList {
public:
    static constexpr std::size_t kChunk = 1024;

    std::size_t size() const { return m_tail ? kChunk + m_tail->size : m_head.size(); }
    bool empty() const { return m_head.empty(); }

    T &operator[](std::size_t i) { return i < kChunk ? m_head[i] : m_tail->at(i - kChunk); }
    const T &operator[](std::size_t i) const { return i < kChunk ? m_head[i] : m_tail->at(i - kChunk); }
    T &back() { return (*this)[size() - 1]; }
    const T &back() const { return (*this)[size() - 1]; }

    void push_back(T value)
    {
        if (m_head.size() < kChunk) {
            m_head.push_back(std::move(value));
            return;
        }
        if (!m_tail)
            m_tail = std::make_unique<Tail>();
        Tail &t = *m_tail;
        if (t.size % kChunk == 0)
            t.chunks.push_back(std::make_unique<T[]>(kChunk));
        t.at(t.size) = std::move(value);
        ++t.size;
    }

    void pop_back()
    {
        if (!m_tail) {
            m_head.pop_back();
            // A list emptied one by one (components moving to another owner)
            // lets its storage go.
            if (m_head.empty())
                std::vector<T>().swap(m_head);
            return;
        }
        Tail &t = *m_tail;
        --t.size;
        if (t.size % kChunk == 0)
            t.chunks.pop_back();
        else
            t.at(t.size) = T();
        if (t.size == 0)
            m_tail.reset();
    }

    // Order kept: the later elements move up or down by one.
    void insert(std::size_t index, T value)
    {
        push_back(T());
        for (std::size_t i = size() - 1; i > index; --i)
            (*this)[i] = std::move((*this)[i - 1]);
        (*this)[index] = std::move(value);
    }
    void erase(std::size_t index)
    {
        for (std::size_t i = index; i + 1 < size(); ++i)
            (*this)[i] = std::move((*this)[i + 1]);
        pop_back();
    }

    // The storage goes too, not only the elements.
    void clear()
    {
        m_tail.reset();
        std::vector<T>().swap(m_head);
    }

private:
    // Elements past the first kChunk, made only for a list that long.
    struct Tail {
        std::vector<std::unique_ptr<T[]>> chunks;
        std::size_t size = 0;
        T &at(std::size_t i) { return chunks[i / kChunk][i % kChunk]; }
    };
    std::vector<T> m_head;
    std::unique_ptr<Tail> m_tail;
};

} // namespace phprpc
