// A frontend written against the generated declarations: right calls
// compile, wrong ones must not.
import { channel } from "kivo-runtime";
import { Library, Player, type BItem, type Item, type Level, type Node, type PageItem } from "./declarations";

export async function use(): Promise<void> {
  await Player.setFullscreen(true);
  // @ts-expect-error the parameter is a boolean
  await Player.setFullscreen("yes");
  // @ts-expect-error the parameter is required
  await Player.setFullscreen();
  // @ts-expect-error the method returns nothing
  const nothing: number = await Player.setFullscreen(false);
  void nothing;
  // A call that can be aborted keeps the method's types.
  await Player.setFullscreen.with({ signal: new AbortController().signal })(true);
  // @ts-expect-error the parameter is a boolean
  await Player.setFullscreen.with({})("yes");
  const key: string = Player.setFullscreen.method;
  void key;

  const node: Node = await Library.find("q", 1, true);
  const note: string | undefined = node.note;
  const label: string | null = node.label;
  // @ts-expect-error a field without omitempty is not optional
  const required: string | undefined = node.label;
  const flag: boolean | undefined = node.flags[3];
  const big: string = node.big;
  const level: Level = node.level;
  const child: Node | null | undefined = node.children[0];
  const first: Item = node.first;
  const second: BItem = node.second;
  const dashed: string = node["data-x"];
  // @ts-expect-error bytes travel as base64 text
  const bytes: number[] = node.data;
  // @ts-expect-error a field with "-" is not part of the record
  node.hidden;
  void [note, label, required, flag, big, level, child, first, second, dashed, bytes];

  // @ts-expect-error 2 is not a Level
  const loud: Level = 2;
  void loud;

  const items: Item[] = await Library.list();
  await Library.list("a", "b", "c");
  // @ts-expect-error every tag is a string
  await Library.list("a", 1);
  await Library.tag("x", "a", null);
  // @ts-expect-error the first parameter is not variadic
  await Library.tag();
  void items;

  await Library.watch(channel<BItem>(), -1);
  // @ts-expect-error the channel carries BItem values
  await Library.watch(channel<Item>(), 0);
  // @ts-expect-error a channel, not a value
  await Library.watch({ count: 1 }, 0);

  const page: PageItem = await Library.fetch(2);
  const next: number | undefined = page.next;
  void next;
  const current: Level | null = await Library.current();
  void current;
  const urls: string[] = await Library.urls();
  const parsed: boolean = await Library.htmlParser();
  void [urls, parsed];
  // @ts-expect-error the acronym is kept whole
  Library.urLs;

  const loose = await Library.raw("#fff", { any: 1 }, [1, 2]);
  const extra: unknown = loose["whatever"];
  void extra;
  await Library.connect({ one: 0 });
  // @ts-expect-error the map's values are numbers
  await Library.connect({ one: "x" });
}
