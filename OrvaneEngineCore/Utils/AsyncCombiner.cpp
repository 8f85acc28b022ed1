/*
 * Joins several jobs: each handle owns one slot in `_asyncHandles`, Finish marks it done and
 * reports progress, and the callback queue is drained once no slot is left open.
 */
#include "OrvaneEngineCore/Utils/AsyncCombiner.h"

#include <algorithm>

namespace OrvaneEngineCore {

AsyncCombiner::AsyncHandle AsyncCombiner::CreateAsyncHandle() {
    _asyncHandles.push_back(false);
    return AsyncHandle(this, static_cast<int>(_asyncHandles.size()) - 1);
}

void AsyncCombiner::RefreshAsyncHandles() {
    if (!std::all_of(_asyncHandles.begin(), _asyncHandles.end(), [](bool done) { return done; })) return;
    // Callbacks queued by a running callback run in this same loop.
    while (!_completionCallBacks.empty()) {
        // Taken off the queue before it runs, so a nested RefreshAsyncHandles cannot run it twice.
        CallBack<> call = std::move(_completionCallBacks.front());
        _completionCallBacks.pop_front();
        if (call) call();
    }
}

void AsyncCombiner::Finish(int handle) {
    ++mCompleteCount;
    if (mProgressBack) mProgressBack(static_cast<float>(mCompleteCount) / static_cast<float>(_asyncHandles.size()));
    _asyncHandles[static_cast<size_t>(handle)] = true;
    RefreshAsyncHandles();
}

}  // namespace OrvaneEngineCore
