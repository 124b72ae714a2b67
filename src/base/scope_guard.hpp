// Runs an action when the scope it guards ends, on every path out of it, unless it
// is dismissed first: for a clean-up that would otherwise be written on each path.
#pragma once

#include <utility>

template <typename Action> class [[nodiscard]] ScopeGuard {
  public:
    explicit ScopeGuard(Action action) : action_(std::move(action)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard() {
        if (armed_) action_();
    }
    // What it guards is kept: the action will not run.
    void dismiss() { armed_ = false; }

  private:
    Action action_;
    bool armed_ = true;
};
