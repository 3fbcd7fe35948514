// Keeps the support library non-empty while writers are being added.
namespace quorvel_support_anchor {
int anchor = 0;
}
