/*
 * Builds the JSON recipe for a platform from a fixed table. sample_recipe looks up the platform's
 * row through page_of and fills the same three steps for each platform: navigate, wait for the
 * list, collect the items. Only the names, address and selectors differ between platforms.
 */
#include "recipes.hpp"

#include <array>
#include <string>

namespace tavrelle::dev_cloud {

namespace {

struct PlatformPage {
    std::string_view platform;
    std::string_view display_name;
    std::string_view comments_url;
    std::string_view list_selector;
    std::string_view item_selector;
};

// Made-up but shaped like the creator centres' comment pages, so the page has real data to keep.
constexpr std::array<PlatformPage, 4> kPages{{
    {"douyin", "抖音", "https://creator.douyin.com/creator-micro/interactive/comment",
     "[data-e2e='comment-list']", "[data-e2e='comment-item']"},
    {"xiaohongshu", "小红书", "https://creator.xiaohongshu.com/creator/notes/comments",
     ".comment-list", ".comment-item"},
    {"channels", "视频号", "https://channels.weixin.qq.com/platform/interaction/comment",
     ".comment-list-wrap", ".comment-item"},
    {"bilibili", "哔哩哔哩", "https://member.bilibili.com/platform/comment/article",
     ".comment-list", ".comment-list-item"},
}};

// An unknown name falls back to the first row, so sample_recipe("other") would describe douyin.
// RecipeService therefore refuses unknown platforms beforehand. A platform added to kPlatforms
// needs a row in kPages too, or it would pass that check and still get douyin's recipe.
const PlatformPage& page_of(std::string_view platform)
{
    for (const PlatformPage& page : kPages) {
        if (page.platform == platform) {
            return page;
        }
    }
    return kPages.front();
}

} // namespace

nlohmann::json sample_recipe(std::string_view platform)
{
    const PlatformPage& page = page_of(platform);
    return {
        {"platform", page.platform},
        {"version", kLatestVersion},
        {"displayName", page.display_name},
        {"entryUrl", page.comments_url},
        {"steps",
         nlohmann::json::array({
             {{"id", "open-comments"}, {"action", "navigate"}, {"url", page.comments_url}},
             {{"id", "wait-for-list"},
              {"action", "waitFor"},
              {"selector", page.list_selector},
              {"timeoutMs", 15000}},
             {{"id", "collect-comments"},
              {"action", "collect"},
              {"selector", page.item_selector},
              {"limit", 100}},
         })},
    };
}

} // namespace tavrelle::dev_cloud
