/*
 * Writes the same small program as KX text and as Lua text, so that both languages get matching
 * work. Each half is one chain of literals with the unit's number spliced into its top-level
 * names. Both halves are appended to what the strings already hold, so calls with different
 * numbers build up one long script in each language.
 */
#include "bench/support/kx_script_unit.h"

/* One unit of the whole script in both languages, its names made unique by
 * the unit's number. The KX side is 36 lines. */
void script_unit(int p_n, std::string &r_kx, std::string &r_lua) {
	// Numbers must be distinct and not negative: 7 gives State7 and run7, a second 7 would declare
	// them again, and -1 would give State-1, which is not a name.
	const std::string n = std::to_string(p_n);
	// The tabs inside the literals are the block structure, as nothing else closes a block, so a
	// lost tab changes the program. Names must carry the same number where they are declared and
	// read: run7 uses speed7, health7 and LIMIT7. The closing empty line counts among the 36.
	r_kx += "enum State" + n + " {IDLE, RUN = 3, JUMP}\n"
	                           "export(int, 0, 100) var health" +
	        n + " = 50\n"
	            "export var speed" +
	        n + " = 2.5\n"
	            "const LIMIT" +
	        n + " = 16 * 4\n"
	            "class Inner" +
	        n + ":\n"
	            "\tvar a = 1\n"
	            "\tvar b = [1, 2, 3]\n"
	            "\tclass Deep" +
	        n + ":\n"
	            "\t\tconst K = 4\n"
	            "\t\tfunc get_k():\n"
	            "\t\t\treturn K\n"
	            "\tfunc step(x, y = 2):\n"
	            "\t\tvar t = x * y + a\n"
	            "\t\tif t > 10:\n"
	            "\t\t\tfor k in range(t):\n"
	            "\t\t\t\tif k % 2 == 0:\n"
	            "\t\t\t\t\tt -= k\n"
	            "\t\t\t\telse:\n"
	            "\t\t\t\t\twhile t > 3:\n"
	            "\t\t\t\t\t\tt = t / 2\n"
	            "\t\telif t < 0:\n"
	            "\t\t\tt = -t\n"
	            "\t\telse:\n"
	            "\t\t\tt += 1\n"
	            "\t\treturn t\n"
	            "func run" +
	        n + "(delta):\n"
	            "\tvar s = speed" +
	        n + " * delta\n"
	            "\tvar d = {\"hp\": health" +
	        n + ", \"name\": \"unit " + n + "\"}\n"
	                                        "\tfor i in range(10):\n"
	                                        "\t\ts += i * d[\"hp\"]\n"
	                                        "\tif s > LIMIT" +
	        n + " and not d.empty():\n"
	            "\t\ts = LIMIT" +
	        n + "\n"
	            "\treturn s\n"
	            "func get_health" +
	        n + "():\n"
	            "\treturn health" +
	        n + "\n"
	            "\n";
	// Blocks close with end, so tabs are only layout here. Lua's for includes its upper bound,
	// hence range(10) becomes 0, 9 and range(t) becomes 0, t - 1. JUMP is spelled out as 4, one
	// past RUN, and the default y = 2 becomes y or 2.
	r_lua += "State" + n + " = {IDLE = 0, RUN = 3, JUMP = 4}\n"
	                       "health" +
	        n + " = 50\n"
	            "speed" +
	        n + " = 2.5\n"
	            "LIMIT" +
	        n + " = 16 * 4\n"
	            "Inner" +
	        n + " = {}\n"
	            "Inner" +
	        n + ".a = 1\n"
	            "Inner" +
	        n + ".b = {1, 2, 3}\n"
	            "Inner" +
	        n + ".Deep = {}\n"
	            "Inner" +
	        n + ".Deep.K = 4\n"
	            "function Inner" +
	        n + ".Deep:get_k()\n"
	            "\treturn self.K\n"
	            "end\n"
	            "function Inner" +
	        n + ":step(x, y)\n"
	            "\ty = y or 2\n"
	            "\tlocal t = x * y + self.a\n"
	            "\tif t > 10 then\n"
	            "\t\tfor k = 0, t - 1 do\n"
	            "\t\t\tif k % 2 == 0 then\n"
	            "\t\t\t\tt = t - k\n"
	            "\t\t\telse\n"
	            "\t\t\t\twhile t > 3 do\n"
	            "\t\t\t\t\tt = t / 2\n"
	            "\t\t\t\tend\n"
	            "\t\t\tend\n"
	            "\t\tend\n"
	            "\telseif t < 0 then\n"
	            "\t\tt = -t\n"
	            "\telse\n"
	            "\t\tt = t + 1\n"
	            "\tend\n"
	            "\treturn t\n"
	            "end\n"
	            "function run" +
	        n + "(delta)\n"
	            "\tlocal s = speed" +
	        n + " * delta\n"
	            "\tlocal d = {hp = health" +
	        n + ", name = \"unit " + n + "\"}\n"
	                                     "\tfor i = 0, 9 do\n"
	                                     "\t\ts = s + i * d[\"hp\"]\n"
	                                     "\tend\n"
	                                     "\tif s > LIMIT" +
	        n + " and not empty(d) then\n"
	            "\t\ts = LIMIT" +
	        n + "\n"
	            "\tend\n"
	            "\treturn s\n"
	            "end\n"
	            "function get_health" +
	        n + "()\n"
	            "\treturn health" +
	        n + "\n"
	            "end\n"
	            "\n";
}
