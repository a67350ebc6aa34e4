#include "Screens/ShareText.h"

#include <cstdio>

namespace share {
namespace {

constexpr const char* kHashTags = "\n#クエルト #Quelto #ロルヴェナ";
constexpr const char* kStoreCaption = "\n【Storeはコチラ☆】";

std::string storeLine()
{
    return std::string(kStoreCaption) + kStoreUrl;
}

}  // namespace

std::string titleMessage()
{
    const std::string store = storeLine();
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s%s%s", "ロルヴェーーナーー (^o^/)/!!うぇいうぇーいww", kHashTags,
                  store.c_str());
    return buffer;
}

std::string resultMessage(long long score)
{
    // Its three voiced kana are sent decomposed: plain kana + U+3099, the combining voiced sound mark.
    constexpr const char* kAfterScore = "m進んた\u3099うぇーーーいwてかくっそ難しいんた\u3099けと\u3099www";
    const std::string store = storeLine();
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s%lld%s%s%s", "うぇーーいww今回", score, kAfterScore, kHashTags,
                  store.c_str());
    return buffer;
}

}  // namespace share
