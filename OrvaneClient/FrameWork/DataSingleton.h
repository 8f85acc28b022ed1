#pragma once
// A plain object made once per type on first use. INSTANCE and LIST are per closed type T.
#include <memory>
#include <vector>

namespace OrvaneClient {

template <typename T>
class DataSingleton {
public:
    virtual ~DataSingleton() = default;

    static inline std::shared_ptr<T> INSTANCE;
    static inline std::vector<std::shared_ptr<DataSingleton<T>>> LIST;

    // Made with T's parameterless constructor, Init() called, appended to LIST, on first use.
    static std::shared_ptr<T> Instance() {
        if (!INSTANCE) {
            INSTANCE = std::make_shared<T>();
            INSTANCE->Init();
            LIST.push_back(INSTANCE);
        }
        return INSTANCE;
    }
    // DoResetData on every member of LIST.
    static void ResetData() {
        auto members = LIST;
        for (const auto& m : members) m->DoResetData();
    }

    virtual void Init() = 0;
    virtual void DoResetData() = 0;
};

}  // namespace OrvaneClient
