#include "host/spent_answers.h"

namespace Korvane {
namespace serving {

bool SpentAnswers::Give(std::string& bytes)
{
    const size_t size = bytes.capacity();
    std::lock_guard<std::mutex> hold(lock_);
    if (given_.size() >= given_.capacity() || givenBytes_ + size > kMostBytes) return false;
    givenBytes_ += size;
    given_.push_back(std::move(bytes));
    return true;
}

void SpentAnswers::Free()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (given_.empty() && given_.capacity()) return;
        given_.swap(freeing_);
        givenBytes_ = 0;
        if (given_.capacity() < kMostAnswers) given_.reserve(kMostAnswers);
    }
    freeing_.clear();
}

}  // namespace serving
}  // namespace Korvane
