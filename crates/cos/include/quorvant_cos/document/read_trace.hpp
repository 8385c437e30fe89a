#pragma once
// The object numbers one thread's reads of documents ask for while a trace is open. A reader
// that keeps what it made of a document (a form's field list) learns from it which objects
// that result depends on, and so which of its parts an edit of a few objects leaves standing.

#include <cstdint>
#include <vector>

namespace quorvant_cos::document {

class ReadTrace {
  public:
    // Opens a trace on this thread; the traces open already go on recording too.
    ReadTrace();
    ~ReadTrace();
    ReadTrace(const ReadTrace&) = delete;
    ReadTrace& operator=(const ReadTrace&) = delete;

    // The numbers asked for so far, in order, repeats kept.
    std::vector<std::uint32_t>& numbers() { return numbers_; }

    // Records `num` in this thread's open traces, if any: every fetch and resolve of a
    // document does, and a reader that passes over an object it knows without fetching it
    // says so here, since its result depends on that object all the same.
    static void note(std::uint32_t num);

    // While it lives, this thread's reads go into no trace: for a look a reader takes that its
    // result does not depend on.
    class Pause {
      public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

      private:
        ReadTrace* held_;
    };

  private:
    ReadTrace* outer_;
    std::vector<std::uint32_t> numbers_;
};

}  // namespace quorvant_cos::document
