// The quorvant executable: everything happens in quorvant::main.

#include "quorvant/startup.hpp"

int main(int argc, char** argv) { return quorvant::run_process(argc, argv); }
