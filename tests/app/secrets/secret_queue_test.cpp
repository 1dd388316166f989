// The secret store asked one call at a time: what reaches the store when, and what each caller
// is answered.
#include "app/secrets/secret_queue.hpp"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

using Strings = std::vector<std::string>;

// A store that holds every answer until the test gives it, as one does while the user looks at
// an unlock prompt; or, `at_once`, answers inside the call. Notes each call as it reaches it.
struct FakeStore {
    bool at_once = false;
    Strings reached;
    std::deque<std::function<void()>> held;

    void answer(std::function<void()> give)
    {
        if (at_once) {
            give();
        } else {
            held.push_back(std::move(give));
        }
    }

    // Gives the oldest held answer.
    void answer_next()
    {
        ASSERT_FALSE(held.empty());
        const std::function<void()> give = std::move(held.front());
        held.pop_front();
        give();
    }

    SecretStore store()
    {
        return {
            .lookup =
                [this](SecretAnswer<std::optional<std::string>> answer) {
                    reached.emplace_back("lookup");
                    this->answer([answer] { answer(std::optional<std::string>("t0k")); });
                },
            .store =
                [this](std::string token, SecretAnswer<void> answer) {
                    reached.push_back("store " + token);
                    this->answer([answer] { answer({}); });
                },
            .clear =
                [this](SecretAnswer<void> answer) {
                    reached.emplace_back("clear");
                    this->answer([answer] {
                        answer(std::unexpected(SecretProblem{SecretFault::locked, "/item/1"}));
                    });
                },
        };
    }
};

TEST(SecretQueue, ACallReachesTheStoreOnlyOnceTheCallsBeforeItHaveAnswered)
{
    FakeStore fake;
    const SecretStore queued = one_at_a_time(fake.store());
    const SecretStore copy = queued; // copies share the queue
    Strings answered;
    queued.clear([&](SecretResult<void> cleared) {
        answered.emplace_back(cleared ? "cleared" : "clear refused: " + cleared.error().detail);
    });
    copy.store("new", [&](SecretResult<void> stored) {
        answered.emplace_back(stored ? "stored" : "store refused");
    });
    queued.lookup([&](SecretResult<std::optional<std::string>> found) {
        answered.push_back("found " + found->value_or("nothing"));
    });
    EXPECT_EQ(fake.reached, Strings{"clear"});

    fake.answer_next();
    EXPECT_EQ(answered, Strings{"clear refused: /item/1"});
    EXPECT_EQ(fake.reached, (Strings{"clear", "store new"}));
    fake.answer_next();
    EXPECT_EQ(fake.reached, (Strings{"clear", "store new", "lookup"}));
    fake.answer_next();
    EXPECT_EQ(answered, (Strings{"clear refused: /item/1", "stored", "found t0k"}));
    EXPECT_TRUE(fake.held.empty());

    // Idle again, the next call reaches the store at once.
    queued.clear([](SecretResult<void>) {});
    EXPECT_EQ(fake.reached.back(), "clear");
}

TEST(SecretQueue, AnAnswerThatThrowsOrAsksAgainLetsTheCallsBehindItRun)
{
    const struct {
        const char* name;
        bool at_once;
        Strings reached; // in the order the calls were asked
    } cases[] = {
        // The clear is asked while the lookup waits, before its answer asks again.
        {"the store answers later", false, {"lookup", "clear", "store again"}},
        {"the store answers at once", true, {"lookup", "store again", "clear"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FakeStore fake;
        fake.at_once = row.at_once;
        const SecretStore queued = one_at_a_time(fake.store());
        Strings answered;
        const auto ask_first = [&] {
            queued.lookup([&](SecretResult<std::optional<std::string>>) {
                answered.emplace_back("lookup");
                queued.store("again",
                             [&](SecretResult<void>) { answered.emplace_back("store again"); });
                throw std::runtime_error("the answer failed");
            });
        };
        if (row.at_once) {
            EXPECT_THROW(ask_first(), std::runtime_error);
        } else {
            ask_first();
        }
        queued.clear([&](SecretResult<void>) { answered.emplace_back("clear"); });
        if (!row.at_once) {
            EXPECT_THROW(fake.answer_next(), std::runtime_error);
            fake.answer_next();
            fake.answer_next();
        }
        EXPECT_EQ(fake.reached, row.reached);
        EXPECT_EQ(answered, row.reached);
    }
}

} // namespace
} // namespace tavrelle
