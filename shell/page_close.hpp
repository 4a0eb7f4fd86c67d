// Closing a window as a browser closes a tab: its page is asked first. A page guarding unsaved
// work (a `beforeunload` handler) keeps the window while the engine's leave-page question is up
// and closes it when the user agrees; a page that asks nothing closes it at once; a page that has
// stopped answering never holds it.
//
// The toolkit reports what happens; each report answers what to do next. Close Window, Quit and
// the window manager's close all come here; the session ending (SIGTERM, SIGINT) does not.
#pragma once

#include <chrono>

namespace shell {

// How long a page has to answer: to ask its question or close once asked, and to close once
// the user has agreed to leave.
inline constexpr std::chrono::milliseconds PAGE_ANSWER_TIME{3000};

enum class PageCloseStage {
  Idle,        // nobody asked to close
  Asking,      // the page was asked; its answer is on the way (the wait runs)
  Questioned,  // the page's leave-page question is up; the user decides, however long it takes
  Answered,    // the question was answered; the page closes now if the user agreed (the wait runs)
};

enum class PageCloseAction {
  None,
  AskPage,       // ask the page whether it may close
  Close,         // close the window now
  ShowQuestion,  // bring the window, with its question, in front
};

enum class PageWait {
  Keep,   // leave the wait as it is
  Start,  // (re)start waiting PAGE_ANSWER_TIME for the page
  Stop,   // stop waiting
};

struct PageCloseStep {
  PageCloseAction action = PageCloseAction::None;
  PageWait wait = PageWait::Keep;
  bool operator==(const PageCloseStep&) const = default;
};

struct PageClose {
  PageCloseStage stage = PageCloseStage::Idle;
};

// Close Window, Quit or the window manager's close. `page_responsive`: what the engine reports
// about the page's process now.
PageCloseStep close_requested(PageClose& close, bool page_responsive);
// The page agreed to close (it had nothing to ask, or the user chose to leave).
PageCloseStep page_agreed(PageClose& close);
// The page's leave-page question came up, and went away.
PageCloseStep question_shown(PageClose& close);
PageCloseStep question_closed(PageClose& close);
// PAGE_ANSWER_TIME passed since the last Start without a Stop.
PageCloseStep wait_ended(PageClose& close);
// The engine reports that the page's process has stopped answering.
PageCloseStep page_unresponsive(PageClose& close);

}  // namespace shell
