// Keeps the core library non-empty while subsystems are being added.
namespace quorvel_core_anchor {
int anchor = 0;
}
