// What a screen reader learns from the page: every control has a name of its own (a placeholder
// is no name: it vanishes once the field is filled), the badge announces itself as a status and
// the log as a polite live region. WebKit offers the page no computed accessible name, so the
// script follows the naming rules these controls use: aria-labelledby, aria-label, a <label>
// for the control or around it, then a button's own text.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/window/harness.hpp"

namespace tavrelle::testing {
namespace {

using AccessibilityTest = WindowTest;

constexpr std::string_view accessible_names = R"(
    const textOf = (ids) => ids.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? '')
                               .join(' ').trim();
    const nameOf = (element) => {
      if (element.hasAttribute('aria-labelledby')) return textOf(element.getAttribute('aria-labelledby'));
      const label = (element.getAttribute('aria-label') ?? '').trim();
      if (label) return label;
      const labels = [...(element.labels ?? [])].map((l) => l.textContent.trim()).join(' ');
      if (labels) return labels;
      if (element.tagName === 'BUTTON') return element.textContent.trim();
      return '';
    };
    const controls = [...document.querySelectorAll('input, button, select, textarea')];
    return Object.fromEntries(controls.map((element) => [element.id, nameOf(element)]));)";

TEST_F(AccessibilityTest, EveryControlHasAName)
{
    const auto names = window().eval_json(accessible_names);
    ASSERT_TRUE(names.has_value()) << names.error();
    const nlohmann::json expected = {
        {"api-base-input", "云端 API 地址"},
        {"token-input", "桌面助手 Bearer Token"},
        {"btn-start", "启动守护进程"},
        {"btn-stop", "停止"},
        {"btn-sync-recipes", "立即同步签名配方"},
    };
    for (const auto& [id, name] : expected.items()) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(names->contains(id));
        EXPECT_EQ(names->at(id), name);
    }
    // Controls added later need a name as much as these do.
    for (const auto& [id, name] : names->items()) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(name.get<std::string>().empty());
    }
}

TEST_F(AccessibilityTest, BadgeIsAStatusAndTheLogAPoliteLiveRegion)
{
    const auto roles = window().eval_json(R"(
        const of = (id) => { const e = document.getElementById(id);
                             return [e.getAttribute('role'), e.getAttribute('aria-live')]; };
        return { badge: of('status-badge'), log: of('log-output') };)");
    ASSERT_TRUE(roles.has_value()) << roles.error();
    // A status is polite by its role; the log says so itself, as older readers expect.
    EXPECT_EQ(*roles,
              nlohmann::json::parse(R"({"badge": ["status", null], "log": ["log", "polite"]})"));
}

} // namespace
} // namespace tavrelle::testing
