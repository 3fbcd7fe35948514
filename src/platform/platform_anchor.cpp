// Keeps the platform library non-empty while it is being built.
namespace quorvel_platform_anchor {
int anchor = 0;
}
