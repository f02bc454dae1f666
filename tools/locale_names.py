"""Prints the rows of core/locale_names.inc: the English name of every locale
code of core/translation.cpp, from Debian's iso-codes (package iso-codes)."""
import json, re, sys
src = open('core/translation.cpp').read()
codes = re.findall(r'"([a-z]{2,3}(?:_[A-Z]{2})?)"', src[src.index('locale_list[]'):src.index('nullptr')])
assert len(codes) == 354, len(codes)
l3 = json.load(open('/usr/share/iso-codes/json/iso_639-3.json'))['639-3']
c1 = json.load(open('/usr/share/iso-codes/json/iso_3166-1.json'))['3166-1']
lang = {}
for e in l3:
    n = e.get('common_name', e['name'])
    lang[e['alpha_3']] = n
    if 'alpha_2' in e: lang[e['alpha_2']] = n
country = {e['alpha_2']: e.get('common_name', e['name']) for e in c1}
hand = {'ber_DZ': 'Berber (Algeria)', 'ber_MA': 'Berber (Morocco)', 'nah_MX': 'Nahuatl (Mexico)',
        'pap_AN': 'Papiamento (Netherlands Antilles)', 'son_ML': 'Songhai (Mali)', 'sq_KV': 'Albanian (Kosovo)'}
def clean(s): return re.sub(r'\s*\([^)]*\)', '', s).strip()
names = []
for c in codes:
    if c in hand: names.append(hand[c]); continue
    l, _, k = c.partition('_')
    n = clean(lang[l])
    if k: n += ' (' + clean(country[k]) + ')'
    names.append(n)
given = {0:'Afar',1:'Afar (Djibouti)',6:'Aguaruna (Peru)',8:'Amharic (Ethiopia)',85:'English',91:'English (United Kingdom)',215:'Mískito (Nicaragua)',230:'Norwegian Bokmål',231:'Norwegian Bokmål (Norway)',253:'Papiamento',256:'Papiamento (Curaçao)',294:'Albanian (Kosovo)',347:'Yue Chinese (Hong Kong)',353:'Zulu (South Africa)'}
for i, n in given.items():
    assert names[i] == n, (i, names[i], n)

out = ['\t"%s", // %s' % (n.replace('"', '\\"'), c) for c, n in zip(codes, names)]
sys.stdout.write('\n'.join(out) + '\n')
