#pragma once
// A join of several asynchronous jobs: each job reports its end through its handle; progress
// is reported after every end, and the queued completion callbacks run once every job has
// ended. Not reset: jobs may be added later, and a job that reports twice counts twice.
#include <deque>
#include <memory>
#include <vector>

#include "OrvaneEngineCore/Utils/CallBack.h"

namespace OrvaneEngineCore {

class AsyncCombiner : public std::enable_shared_from_this<AsyncCombiner> {
public:
    class AsyncHandle {
    public:
        AsyncHandle(AsyncCombiner* combiner, int handle)
            : _keep(combiner->weak_from_this().lock()), _combiner(combiner), _handle(handle) {}
        void Finish() { _combiner->Finish(_handle); }
        AsyncCombiner& Combiner() const { return *_combiner; }

    private:
        std::shared_ptr<AsyncCombiner> _keep;  // held while a job may still report
        AsyncCombiner* _combiner;
        int _handle;
    };

    void ProgressBack(CallBack<float> value) { mProgressBack = std::move(value); }
    AsyncHandle CreateAsyncHandle();
    void AddCompletionCall(CallBack<> call) { _completionCallBacks.push_back(std::move(call)); }
    // Runs the queued callbacks, in order, when every job has ended (also when there are none).
    void RefreshAsyncHandles();

    int CompleteCount() const { return mCompleteCount; }

private:
    void Finish(int handle);

    std::deque<CallBack<>> _completionCallBacks;
    std::vector<bool> _asyncHandles;
    int mCompleteCount = 0;
    CallBack<float> mProgressBack;
};

}  // namespace OrvaneEngineCore
