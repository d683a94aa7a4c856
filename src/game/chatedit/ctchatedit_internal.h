// Between the chat edit state's files: the partner list the candidates are built from
// and the candidate list's reset.
#pragma once
#include <deque>
#include <string>

const std::deque<std::u16string>& CtPartners();
// Back to a single 0 word, without a broadcast.
void CtCandidatesClear();
