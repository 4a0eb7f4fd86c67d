#include "shell/page_close.hpp"

namespace shell {

namespace {

using enum PageCloseStage;

PageCloseStep move_to(PageClose& close, PageCloseStage stage, PageCloseAction action,
                      PageWait wait) {
  close.stage = stage;
  return {action, wait};
}

PageCloseStep close_now(PageClose& close) {
  return move_to(close, Idle, PageCloseAction::Close, PageWait::Stop);
}

}  // namespace

PageCloseStep close_requested(PageClose& close, bool page_responsive) {
  if (!page_responsive) return close_now(close);
  switch (close.stage) {
    case Idle:
    case Answered:  // the user stayed, or the page is closing already: ask again
      return move_to(close, Asking, PageCloseAction::AskPage, PageWait::Start);
    case Asking:
      return {};
    case Questioned:
      return {PageCloseAction::ShowQuestion, PageWait::Keep};
  }
  return {};
}

PageCloseStep page_agreed(PageClose& close) {
  // Unasked, the page is closing itself (window.close()): that does not end the program.
  if (close.stage == Idle) return {};
  return close_now(close);
}

PageCloseStep question_shown(PageClose& close) {
  // Outside a close (a reload's question) the question is the page's business.
  if (close.stage != Asking) return {};
  return move_to(close, Questioned, PageCloseAction::None, PageWait::Stop);
}

PageCloseStep question_closed(PageClose& close) {
  if (close.stage != Questioned) return {};
  return move_to(close, Answered, PageCloseAction::None, PageWait::Start);
}

PageCloseStep wait_ended(PageClose& close) {
  switch (close.stage) {
    case Asking:  // no answer in time: the page does not hold the window
      return close_now(close);
    case Answered:  // the page did not close: the user chose to stay
      close.stage = Idle;
      return {};
    case Idle:
    case Questioned:
      break;
  }
  return {};
}

PageCloseStep page_unresponsive(PageClose& close) {
  // Once the user has answered, the engine itself ends a page that does not finish closing.
  if (close.stage != Asking) return {};
  return close_now(close);
}

}  // namespace shell
