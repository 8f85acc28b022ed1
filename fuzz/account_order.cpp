// The product list and the order answer, fed arbitrary texts (the first line the list, the rest
// the answer): a list answer reports 1502 or nothing, a product is found whole or not at all, an
// order answer reports 122 or completes the record with a text order id and an object extension.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/AccountFuzzWorld.h"
#include "Root/account/PaymentHandler.h"
#include "Root/account/ServerListData.h"
#include "Root/sdk/Config/VornSDKCache.h"

using namespace VornSpace;
using Json = Platform::Json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto reports = std::make_shared<AccountFuzz::Reports>();
    static bool prepared = (AccountFuzz::Prepare("fuzz_order", reports), true);
    static auto handler = std::make_shared<PaymentHandler>(nullptr);
    (void)prepared;
    std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\n');
    const std::string list = text.substr(0, cut), answer = cut == std::string::npos ? text : text.substr(cut + 1);

    handler->OnGetProductListSuc(list);
    for (const auto& [code, reported] : reports->seen)
        if (code != 1502) __builtin_trap();
    reports->seen.clear();
    for (const std::string& id : {std::string("p1"), std::string("1"), list})
        try {
            Json product = PaymentHandler::FindProduct(list, id);
            if (!product.is_null() && (!product.is_object() || product["id"] != id)) __builtin_trap();
        } catch (const UnusableAnswer&) {
        }

    VornPayInfo record;
    const std::string failure = PaymentHandler::ReadOrderAnswer(answer, record);
    if (failure.empty() && (!record.OrderId || !record.Extension.is_object())) __builtin_trap();
    auto purchase = std::make_shared<PaymentHandler::Purchase>();
    handler->OnCreateOrderSuc(purchase, answer);
    if (reports->seen.size() != (failure.empty() ? 0u : 1u)) __builtin_trap();
    for (const auto& [code, reported] : reports->seen)
        if (code != 122) __builtin_trap();
    reports->seen.clear();
    VornSDKCache::ResetForTests();
    return 0;
}
