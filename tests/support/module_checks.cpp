/*
 * Wraps module_broken_rule in a non-fatal expectation, so the test continues and the failure shows
 * the rule's text.
 */
#include "tests/support/module_checks.h"

#include <gtest/gtest.h>

#include "tests/support/module_rules.h"

void expect_playable(const Module* module) {
    const char* rule = module_broken_rule(module);
    EXPECT_EQ(rule, nullptr) << "broken rule: " << rule;
}
