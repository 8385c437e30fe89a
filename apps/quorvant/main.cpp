// The quorvant executable: everything happens in quorvant::main.

#include "quorvant/startup.hpp"

#include "quorvant_core/allocator.hpp"

int main(int argc, char** argv) {
    quorvant_core::allocator::settle();
    return quorvant::run_process(argc, argv);
}
