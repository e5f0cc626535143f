#pragma once

namespace ondrel::platform {

// Takes the policy delegate's decision on one navigation. The decision must be given
// before the delegate call returns; the first one counts, and a navigation left
// undecided goes ahead.
class WebPolicyDecisionListener {
public:
    void use() { decide(true); }
    void ignore() { decide(false); }

    bool decided() const { return decided_; }
    bool allows() const { return !decided_ || use_; }

private:
    void decide(bool use) {
        if (!decided_) {
            decided_ = true;
            use_ = use;
        }
    }

    bool decided_ = false;
    bool use_ = true;
};

}  // namespace ondrel::platform
