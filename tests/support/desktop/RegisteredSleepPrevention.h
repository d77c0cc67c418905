// A fake sleep prevention that is the power helper's service for as long as
// it lives: a test that ends early (a failed assertion) takes it out again
// before the fake goes, so that no later call of the helper (a fixture's
// tear-down, the next case) reaches a destroyed fake.
#pragma once

#include "fakes/desktop/FakeSleepPrevention.h"
#include "ui/common/PowerHelper.h"

namespace QeraTest {

class RegisteredSleepPrevention : public FakeSleepPrevention {
public:
    RegisteredSleepPrevention() { PowerHelper::SetSleepPrevention(this); }
    ~RegisteredSleepPrevention() override { PowerHelper::SetSleepPrevention(nullptr); }
    RegisteredSleepPrevention(const RegisteredSleepPrevention&) = delete;
    RegisteredSleepPrevention& operator=(const RegisteredSleepPrevention&) = delete;
};

} // namespace QeraTest
