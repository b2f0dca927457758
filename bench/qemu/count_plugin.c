/* A qemu TCG plugin that counts the guest instructions executed by the
 * program's first thread (the game's main thread), in total and per
 * translated block, for bench/arm_pass.sh.
 *
 *   qemu-arm -B BASE -plugin ./count_plugin.so,out=FILE,base=BASE ...
 *
 * BASE (decimal or 0x hex) is where qemu places the guest's memory in its
 * own, given to both so that the plugin can tell the guest addresses of the
 * files mapped.
 *
 * FILE receives "total N", then one "map START END OFFSET PATH" line per
 * file mapped into the program (guest addresses), then one
 * "block ADDRESS INSNS EXECUTIONS" line per block that ran on that thread;
 * numbers in decimal. Other threads (the mixer's) are left out.
 *
 * qemu's plugin header is not installed with Debian's qemu-user, so the few
 * declarations of the plugin interface (version 1) used here are written out
 * below, exactly as that interface defines them. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t; /* only passed through */
struct qemu_plugin_tb;

enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb* tb, qemu_plugin_vcpu_udata_cb_t cb,
                                          enum qemu_plugin_cb_flags flags, void* userdata);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);

void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

struct block {
  uint64_t vaddr;
  uint64_t insns;
  uint64_t runs;
  struct block* next;
};

static struct block* blocks;
static uint64_t total;
/* Host address minus guest address of the guest's memory. */
static int64_t guest_base;
static char out_path[4096] = "/dev/stderr";

static void on_exec(unsigned int vcpu, void* data) {
  if (vcpu != 0) return;
  struct block* b = data;
  b->runs++;
  total += b->insns;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  /* A block may be translated again (its translation flushed); each
   * translation keeps its own record, added up by address when reading. */
  struct block* b = calloc(1, sizeof *b);
  if (!b) abort();
  b->vaddr = qemu_plugin_tb_vaddr(tb);

  b->insns = qemu_plugin_tb_n_insns(tb);
  b->next = blocks;
  blocks = b;
  qemu_plugin_register_vcpu_tb_exec_cb(tb, on_exec, QEMU_PLUGIN_CB_NO_REGS, b);
}

static void at_end(qemu_plugin_id_t id, void* data) {
  (void)id;
  (void)data;
  FILE* f = fopen(out_path, "w");
  if (!f) return;
  fprintf(f, "total %llu\n", (unsigned long long)total);
  /* The files mapped into this process, in the guest's addresses. */
  FILE* maps = fopen("/proc/self/maps", "r");
  char line[4608];
  while (maps && fgets(line, sizeof line, maps)) {
    unsigned long long start, end, offset;
    char perms[8], path[4096] = "";
    if (sscanf(line, "%llx-%llx %7s %llx %*s %*s %4095s", &start, &end, perms, &offset, path) < 4) continue;
    if (path[0] != '/') continue;
    fprintf(f, "map %lld %lld %llu %s\n", (long long)start - guest_base, (long long)end - guest_base, offset, path);
  }
  if (maps) fclose(maps);
  for (struct block* b = blocks; b; b = b->next) {
    if (b->runs) fprintf(f, "block %llu %llu %llu\n", (unsigned long long)b->vaddr, (unsigned long long)b->insns,
                         (unsigned long long)b->runs);
  }
  fclose(f);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info,
                                                               int argc, char** argv) {
  (void)info;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "out=", 4) == 0) snprintf(out_path, sizeof out_path, "%s", argv[i] + 4);
    if (strncmp(argv[i], "base=", 5) == 0) guest_base = strtoll(argv[i] + 5, NULL, 0);
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
  qemu_plugin_register_atexit_cb(id, at_end, NULL);
  return 0;
}
