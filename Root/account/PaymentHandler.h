#pragma once
// The game's products and purchases: the product list of the current game server fetched from
// the back end, kept and handed to the channel; a purchase looked up in that list, its order
// created at the back end, and the completed record passed to the channel, which takes the
// payment and reports 121 or 122. The interceptor lets 1501, 1502, 121 and 122 reach the game
// unchanged. Main thread.
//
// Each purchase carries its own record and product into its order answer, so an answer
// completes the purchase that sent it. The price always comes from the back end's list. The
// channel's extension entries and the order's "extension" reach no log line.
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

class PaymentHandler : public IPayment, public std::enable_shared_from_this<PaymentHandler> {
public:
    // Registers the interceptor; without a channel, purchases do nothing.
    explicit PaymentHandler(std::shared_ptr<IChannel> channel);
    ~PaymentHandler() override;

    std::shared_ptr<IChannel> _channel;
    // The last purchase that reached the order step, and its product.
    VornPayInfo vornPayInfo;
    Platform::Json productDic;

    void GetProductList(const std::string& langCode, const std::optional<std::string>& currencyCode) override;
    void Pay(const VornPayInfo& payInfo) override;

    // One purchase: the handler's own copy of the game's record, completed from the product.
    struct Purchase {
        VornPayInfo record;
        Platform::Json product;
    };
    void OnGetProductListSuc(const std::string& answer);
    void CreateVornOrder(const std::shared_ptr<Purchase>& purchase);
    void OnCreateOrderSuc(const std::shared_ptr<Purchase>& purchase, const std::string& answer);

    // The product of the list text whose "id" is exactly `id`; null when none is. Throws
    // UnusableAnswer, naming the member, for a product that lacks one of the six members of its
    // kind ("price" an integer text).
    static Platform::Json FindProduct(const std::string& productList, const std::string& id);
    // The order answer's outcome: "" for a usable status-1 answer (OrderId and Extension set),
    // else the text of the 122 it reports.
    static std::string ReadOrderAnswer(const std::string& answer, VornPayInfo& record);
    // The order's fields, empty ones left out.
    static Platform::Json OrderFields(const VornPayInfo& record, const Platform::Json& extension);

    VornListenerHandler::InterceptResult PaymentInterceptor(int code, const std::string& data);

private:
    std::weak_ptr<PaymentHandler> Weak() { return weak_from_this(); }
    // The last records handed to the channel, alive while it may still handle them.
    std::deque<std::shared_ptr<Purchase>> paying_;
};

}  // namespace VornSpace
