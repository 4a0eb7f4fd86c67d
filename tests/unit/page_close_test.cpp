/*
 * Tests the page-close state machine. Each report about a window is passed to the matching shell
 * function, which returns the action to take and what to do with the wait timer. The reports are a
 * close request, the page agreeing, its leave question being shown or closed, a wait ending, and
 * the page becoming unresponsive. Each case feeds a sequence of reports into a fresh PageClose,
 * checks every returned step, then checks the stage left behind.
 */
#include "shell/page_close.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::PageClose;
using shell::PageCloseStage;
using shell::PageCloseStep;
using A = shell::PageCloseAction;
using W = shell::PageWait;

// One value per shell entry point; the two kinds of request differ only in the flag passed to
// close_requested.
enum class Report { Request, RequestUnresponsive, Agreed, Shown, Closed, WaitEnded, Unresponsive };

PageCloseStep deliver(PageClose& close, Report report) {
  switch (report) {
    case Report::Request:
      // The flag says whether the page responds: with false the page is not asked and the window
      // closes at once.
      return shell::close_requested(close, true);
    case Report::RequestUnresponsive:
      return shell::close_requested(close, false);
    case Report::Agreed:
      return shell::page_agreed(close);
    case Report::Shown:
      return shell::question_shown(close);
    case Report::Closed:
      return shell::question_closed(close);
    case Report::WaitEnded:
      return shell::wait_ended(close);
    case Report::Unresponsive:
      return shell::page_unresponsive(close);
  }
  // Only reached for a value outside the enumeration; returns a default step so that every path
  // returns.
  return {};
}

struct Turn {
  Report report;
  PageCloseStep expected;
};

struct Case {
  std::string name;
  std::vector<Turn> turns;
  PageCloseStage stage_after;
};

// NOTHING leaves the timer as it is, ASK asks the page and starts the wait, and CLOSE closes the
// window and stops the wait.
constexpr PageCloseStep NOTHING{A::None, W::Keep};
constexpr PageCloseStep ASK{A::AskPage, W::Start};
constexpr PageCloseStep CLOSE{A::Close, W::Stop};

TEST(PageClose, EachReportLeadsToItsStep) {
  // The stages in the cases: Asking after a request, Questioned once the page's question is shown,
  // Answered after the user dismisses it. The stage is Idle once the window closes, and outside a
  // close reports change nothing.
  const std::vector<Case> cases = {
      {"a page with nothing to ask closes at once",
       {{Report::Request, ASK}, {Report::Agreed, CLOSE}},
       PageCloseStage::Idle},
      {"a question holds the window until the user agrees, however long",
       {{Report::Request, ASK},
        {Report::Shown, {A::None, W::Stop}},
        {Report::Closed, {A::None, W::Start}},
        {Report::Agreed, CLOSE}},
       PageCloseStage::Idle},
      {"staying keeps the window and the next request asks again",
       {{Report::Request, ASK},
        {Report::Shown, {A::None, W::Stop}},
        {Report::Closed, {A::None, W::Start}},
        {Report::WaitEnded, NOTHING},
        {Report::Agreed, NOTHING},  // the page closing itself later is not the user's close
        {Report::Request, ASK}},
       PageCloseStage::Asking},
      {"a request right after the answer asks again",
       {{Report::Request, ASK},
        {Report::Shown, {A::None, W::Stop}},
        {Report::Closed, {A::None, W::Start}},
        {Report::Request, ASK}},
       PageCloseStage::Asking},
      {"a request while the question is up shows it and asks nothing more",
       {{Report::Request, ASK},
        {Report::Shown, {A::None, W::Stop}},
        {Report::Request, {A::ShowQuestion, W::Keep}},
        {Report::WaitEnded, NOTHING}},
       PageCloseStage::Questioned},
      {"a page that does not answer in time does not hold the window",
       {{Report::Request, ASK}, {Report::Request, NOTHING}, {Report::WaitEnded, CLOSE}},
       PageCloseStage::Idle},
      {"a page that stops answering while asked does not hold the window",
       {{Report::Request, ASK}, {Report::Unresponsive, CLOSE}},
       PageCloseStage::Idle},
      {"a page that has stopped answering is not asked",
       {{Report::RequestUnresponsive, CLOSE}},
       PageCloseStage::Idle},
      {"an unresponsive page closes even while its question is thought up",
       {{Report::Request, ASK},
        {Report::Shown, {A::None, W::Stop}},
        {Report::RequestUnresponsive, CLOSE}},
       PageCloseStage::Idle},
      {"a reload's question and a page closing itself are the page's business",
       {{Report::Shown, NOTHING},
        {Report::Closed, NOTHING},
        {Report::Agreed, NOTHING},
        {Report::Unresponsive, NOTHING},
        {Report::WaitEnded, NOTHING}},
       PageCloseStage::Idle},
      {"a page that hangs after the user answered is left to the engine",
       {{Report::Request, ASK},
        {Report::Shown, {A::None, W::Stop}},
        {Report::Closed, {A::None, W::Start}},
        {Report::Unresponsive, NOTHING}},
       PageCloseStage::Answered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh PageClose per case, so that no stage carries over from one case to the next.
    PageClose close;
    for (std::size_t i = 0; i < c.turns.size(); ++i) {
      // Names the failing report by its index within the case.
      SCOPED_TRACE("report " + std::to_string(i));
      EXPECT_EQ(deliver(close, c.turns[i].report), c.turns[i].expected);
    }
    EXPECT_EQ(close.stage, c.stage_after);
  }
}

}  // namespace
